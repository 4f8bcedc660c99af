#include "src/lumen/api/fixture_device.h"

#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QString FixtureHealth::toString() const {
  switch (kind_) {
    case Kind::ok:
      return QStringLiteral("FixtureHealth.ok()");
    case Kind::unreachable:
      return QStringLiteral("FixtureHealth.unreachable(field0: %1)").arg(reason_);
    case Kind::warning:
      return QStringLiteral("FixtureHealth.warning(field0: [%1])").arg(warnings_.join(QStringLiteral(", ")));
    case Kind::error:
      break;
  }
  return QStringLiteral("FixtureHealth.error(field0: %1)").arg(reason_);
}

std::size_t qHash(const FixtureHealth& health, std::size_t seed) {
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
  const WireList& fields = expectRecord(raw, 8);
  return FixtureDevice{dco_decode_String(fields[0]),         dco_decode_String(fields[1]),
                       dco_decode_String(fields[2]),         dco_decode_i_32(fields[3]),
                       dco_decode_i_32(fields[4]),           dco_decode_f_32(fields[5]),
                       dco_decode_fixture_health(fields[6]), dco_decode_String(fields[7])};
}

}  // namespace glowmere::engine
