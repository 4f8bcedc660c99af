/*
 * Turns loosely typed WireValues into C++ values, throwing a BridgeFailure when the kind, range or
 * length does not fit. Scalars and typed lists pass through expectKind; integers narrower than 64
 * bits add a range check, records and pairs a length check. List and optional decoders hand their
 * elements to the same scalar decoders, so one bad element fails the whole value. The list helpers
 * return references, not copies, so the WireValue must outlive their use.
 */
#include "bridge/dco_decode.h"

#include <limits>

namespace glowmere::engine {

namespace {

template <typename T>
const T& expectKind(const WireValue& raw, const char* expected) {
  const T* value = raw.get<T>();
  if (value == nullptr) {
    throw BridgeFailure(messages::wrongKind(QString::fromLatin1(expected), kindName(raw)));
  }
  return *value;
}

// Checks twice: that the value is a typed list at all, then that its elements are exactly T.
// Nothing is converted, so a list of 32-bit integers does not pass as one of 64-bit integers.
template <typename T>
const std::vector<T>& expectTypedList(const WireValue& raw, const char* expected) {
  const auto& typed = expectKind<TypedList>(raw, expected);
  const auto* elements = std::get_if<std::vector<T>>(&typed);
  if (elements == nullptr) {
    throw BridgeFailure(messages::wrongKind(QString::fromLatin1(expected), kindName(raw)));
  }
  return *elements;
}

// The range is compared in 64 bits before the cast, so nothing wraps: 300 read as u8 fails with
// the text "300" as the actual kind, and -1 read as u32 fails too. T must be narrower than 64
// bits, or the cast of its maximum would not hold.
template <typename T>
T narrowInteger(const WireValue& raw, const char* expected) {
  const std::int64_t value = expectKind<std::int64_t>(raw, "int");
  if (value < std::numeric_limits<T>::min() ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw BridgeFailure(messages::wrongKind(QString::fromLatin1(expected), QString::number(value)));
  }
  return static_cast<T>(value);
}

}  // namespace

const WireList& expectList(const WireValue& raw) {
  return expectKind<WireList>(raw, "List");
}

const WireValue& elementAt(const WireList& list, std::size_t index) {
  if (index >= list.size()) {
    // Reports the shortest length that would do: index 2 in a list of two gives expected 3, seen
    // 2.
    throw BridgeFailure(messages::unexpectedArrLength(index + 1, list.size()));
  }
  return list[index];
}

const WireList& expectRecord(const WireValue& raw, std::size_t fields) {
  const WireList& list = expectList(raw);
  if (list.size() != fields) {
    throw BridgeFailure(messages::unexpectedArrLength(fields, list.size()));
  }
  return list;
}

const WireList& expectPair(const WireValue& raw) {
  const WireList& list = expectList(raw);
  if (list.size() != 2) {
    throw BridgeFailure(messages::expectedPair(list.size()));
  }
  return list;
}

std::int64_t unionTag(const WireList& list) {
  return dco_decode_i_64(elementAt(list, 0));
}

void failUnreachable() {
  throw BridgeFailure(messages::unreachable());
}

QString dco_decode_String(const WireValue& raw) {
  return expectKind<QString>(raw, "String");
}

bool dco_decode_bool(const WireValue& raw) {
  return expectKind<bool>(raw, "bool");
}

std::int64_t dco_decode_i_64(const WireValue& raw) {
  return expectKind<std::int64_t>(raw, "int");
}

std::int32_t dco_decode_i_32(const WireValue& raw) {
  return narrowInteger<std::int32_t>(raw, "i32");
}

std::uint32_t dco_decode_u_32(const WireValue& raw) {
  return narrowInteger<std::uint32_t>(raw, "u32");
}

std::uint8_t dco_decode_u_8(const WireValue& raw) {
  return narrowInteger<std::uint8_t>(raw, "u8");
}

// No range check here, since the upper half of the unsigned range arrives as negative numbers: -1
// becomes 18446744073709551615.
std::uint64_t dco_decode_u_64(const WireValue& raw) {
  return static_cast<std::uint64_t>(expectKind<std::int64_t>(raw, "int"));
}

double dco_decode_f_64(const WireValue& raw) {
  return expectKind<double>(raw, "double");
}

double dco_decode_f_32(const WireValue& raw) {
  return expectKind<double>(raw, "double");
}

QStringList dco_decode_list_String(const WireValue& raw) {
  QStringList texts;
  for (const WireValue& element : expectList(raw)) {
    texts << dco_decode_String(element);
  }
  return texts;
}

std::optional<QString> dco_decode_opt_String(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_String);
}

std::optional<std::int64_t> dco_decode_opt_box_autoadd_i_64(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_i_64);
}

std::optional<double> dco_decode_opt_box_autoadd_f_32(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_f_32);
}

std::optional<std::uint32_t> dco_decode_opt_box_autoadd_u_32(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_u_32);
}

std::vector<std::uint64_t> dco_decode_list_prim_u_64_strict(const WireValue& raw) {
  return expectTypedList<std::uint64_t>(raw, "Uint64List");
}

std::vector<std::int32_t> dco_decode_list_prim_i_32_strict(const WireValue& raw) {
  return expectTypedList<std::int32_t>(raw, "Int32List");
}

std::vector<float> dco_decode_list_prim_f_32_strict(const WireValue& raw) {
  return expectTypedList<float>(raw, "Float32List");
}

QDateTime dco_decode_Chrono_Utc(const WireValue& raw) {
  const std::int64_t micros = dco_decode_i_64(raw);
  // The remainder is made non-negative so that times before the epoch round down, not towards
  // zero: -1 gives 999, and (-1 - 999) / 1000 is -1 ms, where plain division would give 0. Digits
  // below a millisecond are dropped.
  const std::int64_t belowMillisecond = ((micros % 1000) + 1000) % 1000;
  return QDateTime::fromMSecsSinceEpoch((micros - belowMillisecond) / 1000, Qt::UTC);
}

std::monostate dco_decode_unit(const WireValue& /*raw*/) {
  return {};
}

}  // namespace glowmere::engine
