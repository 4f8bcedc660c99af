/*
 * Turns the records of network discovery and pairing into text, hash values and wire form, and
 * back. Decoding runs from the outside in: a result decodes its type and address, and a pairing
 * result decodes an optional device and an optional error. A malformed reply ends in an exception,
 * not in a half-filled record. Encoding is needed for FixtureResult alone, because pairing sends a
 * found device back to the engine.
 */
#include "bridge/api/fixture_discovery.h"

#include <QHash>

#include <limits>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

QString toString(FixtureType type) {
  return type == FixtureType::nanoleaf ? QStringLiteral("FixtureType.nanoleaf")
                                       : QStringLiteral("FixtureType.wled");
}

QString displayName(FixtureType type) {
  return type == FixtureType::nanoleaf ? QStringLiteral("Nanoleaf") : QStringLiteral("WLED");
}

QString PairingError::toString() const {
  if (kind_ == Kind::pairingFailed) {
    return QStringLiteral("PairingError.pairingFailed(field0: %1)").arg(reason_);
  }
  return QStringLiteral("PairingError.notInPairingMode()");
}

// Covers the same five fields that operator== compares, so equal addresses hash alike.
std::size_t qHash(const FixtureAddress& address, std::size_t seed) {
  return ::qHash(address.addressId, seed) ^ ::qHash(address.name, seed) ^ ::qHash(address.hostText, seed) ^
         ::qHash(address.ipAddress, seed) ^ ::qHash(address.port, seed);
}

// The enum is hashed through its int value; the address goes to the overload above, found by the
// unqualified name, while :: selects Qt's own overloads.
std::size_t qHash(const FixtureResult& result, std::size_t seed) {
  return ::qHash(result.id, seed) ^ ::qHash(static_cast<int>(result.type), seed) ^
         qHash(result.address, seed);
}

FixtureType dco_decode_fixture_type(const WireValue& raw) {
  return decodeEnum<FixtureType>(raw, kFixtureTypeCount);
}

FixtureAddress dco_decode_fixture_address(const WireValue& raw) {
  // The length is checked first, which makes the fixed indexes 0 to 4 below valid.
  const WireList& fields = expectRecord(raw, 5);
  const std::uint32_t port = dco_decode_u_32(fields[4]);
  // The port arrives as 32 bits but is kept in 16. 65535 passes; 65536 throws here, where the cast
  // below would have turned it into port 0.
  if (port > std::numeric_limits<std::uint16_t>::max()) {
    throw BridgeFailure(messages::wrongKind(QStringLiteral("u16"), QString::number(port)));
  }
  return FixtureAddress{dco_decode_String(fields[0]), dco_decode_String(fields[1]),
                        dco_decode_String(fields[2]), dco_decode_String(fields[3]),
                        static_cast<std::uint16_t>(port)};
}

FixtureResult dco_decode_fixture_result(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return FixtureResult{dco_decode_String(fields[0]), dco_decode_fixture_type(fields[1]),
                       dco_decode_fixture_address(fields[2])};
}

PairingError dco_decode_pairing_error(const WireValue& raw) {
  // The variants differ in length, so this takes a list of no fixed size and lets the tag decide
  // what follows. [0] means not in pairing mode; [1, "timeout"] carries its reason in element 1,
  // which elementAt fetches once the tag calls for it.
  const WireList& fields = expectList(raw);
  switch (unionTag(fields)) {
    case 0:
      return PairingError::notInPairingMode();
    case 1:
      return PairingError::pairingFailed(dco_decode_String(elementAt(fields, 1)));
    default:
      failUnreachable();
  }
}

PairingResult dco_decode_pairing_result(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return PairingResult{decodeOptional(fields[0], dco_decode_fixture_device),
                       decodeOptional(fields[1], dco_decode_pairing_error)};
}

wire_cst_fixture_result* cst_encode_box_autoadd_fixture_result(LumenLibApiImplPlatform& platform,
                                                               const FixtureResult& result) {
  // The address is a struct inside the box, so its fields are filled in place and the strings are
  // encoded one by one through the platform.
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_fixture_result, result,
                            [&platform](const FixtureResult& value, wire_cst_fixture_result& box) {
                              box.id = platform.cst_encode_String(value.id);
                              box.type = LumenLibApiImplPlatform::cst_encode_enum(value.type);
                              box.address.address_id = platform.cst_encode_String(value.address.addressId);
                              box.address.name = platform.cst_encode_String(value.address.name);
                              box.address.host_text = platform.cst_encode_String(value.address.hostText);
                              box.address.ip_address = platform.cst_encode_String(value.address.ipAddress);
                              box.address.port = value.address.port;
                            });
}

GLOWMERE_FIXTURE_DISCOVERY_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
