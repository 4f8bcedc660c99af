#include "bridge/api/strip_fixture.h"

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
                              cst_api_fill_to_wire_fixture(platform, value.fixture, box.fixture);
                            });
}

StripFixture StripFixture::newFromFixture(const Fixture& fixture) {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureNewFromFixture(fixture);
}

QString StripFixture::id() const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureId(*this);
}

std::vector<MappedDevice> StripFixture::mappedDevices() const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureMappedDevices(*this);
}

StripFixture StripFixture::addDevice(const FixtureDevice& device, std::uint64_t x, std::uint64_t width,
                                     bool reversed) const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureAddDevice(*this, device, x, width,
                                                                               reversed);
}

StripFixture StripFixture::adjustMappingSize(std::int64_t index, std::int64_t x, std::int64_t width,
                                             std::int64_t deviceLightCount) const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureAdjustMappingSize(*this, index, x, width,
                                                                                       deviceLightCount);
}

StripFixture StripFixture::removeDevice(std::int64_t index) const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureRemoveDevice(*this, index);
}

StripFixture StripFixture::reorderDevices(std::int64_t oldIndex, std::int64_t newIndex) const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureReorderDevices(*this, oldIndex,
                                                                                    newIndex);
}

StripFixture StripFixture::setFlipped(std::int64_t index, bool flipped) const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureSetFlipped(*this, index, flipped);
}

QCoro::Task<void> StripFixture::write() const {
  return LumenLib::instance().api().qxrootApiStripFixtureStripFixtureWrite(*this);
}

}  // namespace glowmere::engine
