#include "src/lumen/api/strip_fixture.h"

#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QString StripFixture::toString() const {
  return QStringLiteral("StripFixture(fixture: %1)").arg(fixture.toString());
}

std::size_t qHash(const StripFixture& strip, std::size_t seed) {
  return qHash(strip.fixture, seed);
}

StripFixture dco_decode_strip_fixture(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return StripFixture{dco_decode_fixture(fields[0])};
}

}  // namespace glowmere::engine
