#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/bridge_errors.h"
#include "bridge/wire_value.h"

// Reply decoding: the positional rules every record, union, enum, list and map decoder is built
// from, and the primitive decoders. Every access is checked: a short list, a value of the wrong
// kind or an unknown tag fails the whole decoding with a BridgeFailure, never reads past the end.
//
// A module's record decoder reads its fields by position, for example
//   UIConfig dco_decode_ui_config(const WireValue& raw) {
//     const WireList& fields = expectRecord(raw, 2);
//     return UIConfig{dco_decode_u_32(fields[0]), dco_decode_u_32(fields[1])};
//   }
namespace glowmere::engine {

// The value as a list.
const WireList& expectList(const WireValue& raw);
// The element at a position, or the length failure when the list is too short.
const WireValue& elementAt(const WireList& list, std::size_t index);
// A record of `fields` fields: a list of exactly that length.
const WireList& expectRecord(const WireValue& raw, std::size_t fields);
// A two-field record (a pair result, a map entry).
const WireList& expectPair(const WireValue& raw);
// A union's tag, element 0; the variant's fields follow at 1, 2, ... (read them with elementAt).
std::int64_t unionTag(const WireList& list);
// A tag that matches no variant.
[[noreturn]] void failUnreachable();

QString dco_decode_String(const WireValue& raw);
bool dco_decode_bool(const WireValue& raw);
std::int64_t dco_decode_i_64(const WireValue& raw);
std::int32_t dco_decode_i_32(const WireValue& raw);
std::uint32_t dco_decode_u_32(const WireValue& raw);
std::uint8_t dco_decode_u_8(const WireValue& raw);
// The 64 bits of the reply integer read as unsigned.
std::uint64_t dco_decode_u_64(const WireValue& raw);
double dco_decode_f_64(const WireValue& raw);
double dco_decode_f_32(const WireValue& raw);
QStringList dco_decode_list_String(const WireValue& raw);
std::optional<QString> dco_decode_opt_String(const WireValue& raw);
std::optional<std::int64_t> dco_decode_opt_box_autoadd_i_64(const WireValue& raw);
std::optional<double> dco_decode_opt_box_autoadd_f_32(const WireValue& raw);
std::optional<std::uint32_t> dco_decode_opt_box_autoadd_u_32(const WireValue& raw);
std::vector<std::uint64_t> dco_decode_list_prim_u_64_strict(const WireValue& raw);
std::vector<std::int32_t> dco_decode_list_prim_i_32_strict(const WireValue& raw);
std::vector<float> dco_decode_list_prim_f_32_strict(const WireValue& raw);
// Microseconds since the epoch, as a UTC date-time.
QDateTime dco_decode_Chrono_Utc(const WireValue& raw);
// The empty decoder of operations without a result: the payload is ignored.
std::monostate dco_decode_unit(const WireValue& raw);

// An enum sent as its position in the declared order; `count` is the number of values.
template <typename E>
E decodeEnum(const WireValue& raw, std::size_t count) {
  const std::int64_t position = dco_decode_i_64(raw);
  if (position < 0 || static_cast<std::uint64_t>(position) >= count) {
    throw BridgeFailure(messages::enumOutOfRange(position, count));
  }
  return static_cast<E>(position);
}

template <typename Decoder>
auto decodeList(const WireValue& raw, Decoder decode) {
  const WireList& list = expectList(raw);
  std::vector<decltype(decode(std::declval<const WireValue&>()))> result;
  result.reserve(list.size());
  for (const WireValue& element : list) {
    result.push_back(decode(element));
  }
  return result;
}

template <typename Decoder>
auto decodeOptional(const WireValue& raw, Decoder decode) {
  using Value = decltype(decode(raw));
  return raw.isNull() ? std::optional<Value>() : std::optional<Value>(decode(raw));
}

// A map sent as a list of pairs, key first. The result keeps the order of first appearance; a
// later pair with an equal key replaces the earlier value.
template <typename KeyDecoder, typename ValueDecoder>
auto decodeMap(const WireValue& raw, KeyDecoder decodeKey, ValueDecoder decodeValue) {
  using Key = decltype(decodeKey(raw));
  using Value = decltype(decodeValue(raw));
  std::vector<std::pair<Key, Value>> entries;
  for (const WireValue& element : expectList(raw)) {
    const WireList& pair = expectPair(element);
    Key key = decodeKey(pair[0]);
    Value value = decodeValue(pair[1]);
    auto existing = std::find_if(entries.begin(), entries.end(),
                                 [&key](const std::pair<Key, Value>& entry) { return entry.first == key; });
    if (existing != entries.end()) {
      existing->second = std::move(value);
    } else {
      entries.emplace_back(std::move(key), std::move(value));
    }
  }
  return entries;
}

}  // namespace glowmere::engine
