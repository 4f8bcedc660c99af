/*
 * Prints, hashes, decodes and encodes the editable strip fixture, each time by passing the work to
 * the fixture it wraps. On the wire it is a record of one field.
 */
#include "bridge/api/strip_fixture.h"

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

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

wire_cst_strip_fixture* cst_encode_box_autoadd_strip_fixture(LumenLibApiImplPlatform& platform,
                                                             const StripFixture& strip) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_strip_fixture, strip,
                            [&platform](const StripFixture& value, wire_cst_strip_fixture& box) {
                              // box.fixture lies inside the box, so it is filled in place and
                              // needs no box of its own.
                              cst_api_fill_to_wire_fixture(platform, value.fixture, box.fixture);
                            });
}

// Applies the wrapper macro to the same operation list that StripFixtureApi expands into its pure
// virtual members.
GLOWMERE_STRIP_FIXTURE_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
