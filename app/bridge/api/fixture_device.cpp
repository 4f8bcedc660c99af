/*
 * Converts devices and their health between app values, reply lists and the engine's C structs,
 * with hashes for both and text for health. Health is a tagged union whose tag decides which
 * payload is read, written or printed. Decoding and hashing a device delegate to the health
 * functions, while encoding fills the health in place.
 */
#include "bridge/api/fixture_device.h"

#include "bridge/api/engine_operations.h"
#include "bridge/api/fixture_discovery.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

QString FixtureHealth::toString() const {
  switch (kind_) {
    case Kind::ok:
      return QStringLiteral("FixtureHealth.ok()");
    case Kind::unreachable:
      return QStringLiteral("FixtureHealth.unreachable(field0: %1)").arg(reason_);
    case Kind::warning:
      return QStringLiteral("FixtureHealth.warning(field0: %1)").arg(bracketed(warnings_));
    case Kind::error:
      // Shares the return below, so each path through the function ends in one.
      break;
  }
  return QStringLiteral("FixtureHealth.error(field0: %1)").arg(reason_);
}

std::size_t qHash(const FixtureHealth& health, std::size_t seed) {
  // Both payloads can be hashed whatever the kind, because the factories leave the unused one
  // empty. The kind separates unreachable("x") from error("x").
  return ::qHash(static_cast<int>(health.kind()), seed) ^ ::qHash(health.reason(), seed) ^
         qHashRange(health.warnings().begin(), health.warnings().end(), seed);
}

std::size_t qHash(const FixtureDevice& device, std::size_t seed) {
  return ::qHash(device.id, seed) ^ ::qHash(device.name, seed) ^ ::qHash(device.model, seed) ^
         ::qHash(device.lightCount, seed) ^ ::qHash(device.fps, seed) ^ ::qHash(device.maxBrightness, seed) ^
         qHash(device.health, seed) ^ ::qHash(device.detailText, seed);
}

FixtureHealth dco_decode_fixture_health(const WireValue& raw) {
  const WireList& fields = expectList(raw);
  // Element 1 is read only for tags with a payload, so [0] alone is a complete ok.
  switch (unionTag(fields)) {
    case 0:
      return FixtureHealth::ok();
    case 1:
      return FixtureHealth::unreachable(dco_decode_String(elementAt(fields, 1)));
    case 2:
      return FixtureHealth::warning(dco_decode_list_String(elementAt(fields, 1)));
    case 3:
      return FixtureHealth::error(dco_decode_String(elementAt(fields, 1)));
    default:
      failUnreachable();
  }
}

FixtureDevice dco_decode_fixture_device(const WireValue& raw) {
  // Position alone decides the meaning: lightCount at 3 and fps at 4 are both 32-bit integers, so
  // exchanging them would still compile.
  const WireList& fields = expectRecord(raw, 8);
  return FixtureDevice{dco_decode_String(fields[0]),         dco_decode_String(fields[1]),
                       dco_decode_String(fields[2]),         dco_decode_i_32(fields[3]),
                       dco_decode_i_32(fields[4]),           dco_decode_f_32(fields[5]),
                       dco_decode_fixture_health(fields[6]), dco_decode_String(fields[7])};
}

std::vector<FixtureDevice> dco_decode_list_fixture_device(const WireValue& raw) {
  return decodeList(raw, dco_decode_fixture_device);
}

void cst_api_fill_to_wire_fixture_device(LumenLibApiImplPlatform& platform, const FixtureDevice& device,
                                         wire_cst_fixture_device& wire) {
  wire.id = platform.cst_encode_String(device.id);
  wire.name = platform.cst_encode_String(device.name);
  wire.model = platform.cst_encode_String(device.model);
  wire.light_count = device.lightCount;
  wire.fps = device.fps;
  // Narrowing loses digits: 0.8 comes back as about 0.80000001, so a device that made the round
  // trip may not compare equal to the original.
  wire.max_brightness = LumenLibApiImplPlatform::cst_encode_f_32(device.maxBrightness);
  const FixtureHealth& health = device.health;
  // Kind's declared order must match the engine's tags: warning, third in the enum, is sent as 2,
  // the tag dco_decode_fixture_health reads as warning.
  wire.health.tag = static_cast<std::int32_t>(health.kind());
  // The member filled must be the one the tag names; ok has no payload and fills none.
  switch (health.kind()) {
    case FixtureHealth::Kind::ok:
      break;
    case FixtureHealth::Kind::unreachable:
      wire.health.kind.Unreachable.field0 = platform.cst_encode_String(health.reason());
      break;
    case FixtureHealth::Kind::warning:
      wire.health.kind.Warning.field0 = platform.cst_encode_list_String(health.warnings());
      break;
    case FixtureHealth::Kind::error:
      wire.health.kind.Error.field0 = platform.cst_encode_String(health.reason());
      break;
  }
  wire.detail_text = platform.cst_encode_String(device.detailText);
}

wire_cst_fixture_device* cst_encode_box_autoadd_fixture_device(LumenLibApiImplPlatform& platform,
                                                               const FixtureDevice& device) {
  // The box provides the outer struct only; its members are filled by the same function that
  // serves an unboxed device.
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_fixture_device, device,
                            [&platform](const FixtureDevice& value, wire_cst_fixture_device& box) {
                              cst_api_fill_to_wire_fixture_device(platform, value, box);
                            });
}

GLOWMERE_FIXTURE_DEVICE_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
