/*
 * Edits the list of mapped device ranges and derives the strip's geometry from it. Each edit
 * checks its arguments first, changes its own copy of the fixture and, where lengths or order
 * change, ends in layOut, which computes all positions anew. Nothing is kept between calls.
 * Refusals leave as EngineFailure with a text from strip_fixture_errors.
 */
#include "engine/strip_fixture.h"

#include <iterator>
#include <limits>

#include "engine/engine_failure.h"

namespace lumen {

namespace {

constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Refuses negative values before the cast to unsigned, which would turn them into huge numbers. An
// empty fixture has no valid index.
std::size_t checkedIndex(const Fixture& fixture, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= fixture.mappedDevices.size()) {
    throw EngineFailure(strip_fixture_errors::indexOutOfRange(index, fixture.mappedDevices.size()));
  }
  return static_cast<std::size_t>(index);
}

// A range may end exactly at the last light: with 8 lights, x = 5 and width = 3 passes, while
// width = 4 is refused.
void checkRange(std::int64_t x, std::int64_t width, std::int64_t lightCount) {
  // x + width is compared as lightCount - x so that no sum can overflow.
  if (x < 0 || width < 1 || lightCount < 0 || x > lightCount || width > lightCount - x) {
    throw EngineFailure(strip_fixture_errors::rangeOutsideDevice(x, width, lightCount));
  }
}

}  // namespace

std::string strip_fixture_errors::indexOutOfRange(std::int64_t index, std::size_t count) {
  return "mapped device index " + std::to_string(index) + " is outside the " + std::to_string(count) +
         " mapped devices";
}

std::string strip_fixture_errors::rangeOutsideDevice(std::int64_t x, std::int64_t width,
                                                     std::int64_t lightCount) {
  // The end is written as an unevaluated sum, such as "lights 5 to 5+4", so the message cannot
  // overflow either.
  return "lights " + std::to_string(x) + " to " + std::to_string(x) + "+" + std::to_string(width) +
         " are outside the device's " + std::to_string(lightCount) + " lights";
}

Fixture StripFixture::layOut(Fixture fixture) {
  // Running start of the next range: widths 10 and 5 give starts 0 and 10 and a fixture width of
  // 15.
  std::uint64_t offset = 0;
  for (MappedDevice& device : fixture.mappedDevices) {
    device.fixtureRect = Rect{offset, 0, device.deviceRect.width, 1};
    offset += device.deviceRect.width;
  }
  fixture.width = offset;
  fixture.height = fixture.mappedDevices.empty() ? 0 : 1;
  return fixture;
}

Fixture StripFixture::addDevice(Fixture fixture, const FixtureDevice& device, std::uint64_t x,
                                std::uint64_t width, bool reversed) {
  // Values beyond the signed range are outside every device anyway.
  const auto signedX = x > kSignedMax ? -1 : static_cast<std::int64_t>(x);
  // The -1 stands for any value too large for the signed type; checkRange refuses it, so the casts
  // below the limit keep their value.
  const auto signedWidth = width > kSignedMax ? -1 : static_cast<std::int64_t>(width);
  checkRange(signedX, signedWidth, device.lightCount);
  // The fixture rectangle stays blank here because layOut fills it in.
  fixture.mappedDevices.push_back(MappedDevice{device.id, Rect{x, 0, width, 1}, Rect{}, reversed, false});
  return layOut(std::move(fixture));
}

Fixture StripFixture::adjustMappingSize(Fixture fixture, std::int64_t index, std::int64_t x,
                                        std::int64_t width, std::int64_t deviceLightCount) {
  const std::size_t position = checkedIndex(fixture, index);
  checkRange(x, width, deviceLightCount);
  Rect& range = fixture.mappedDevices[position].deviceRect;
  range.x = static_cast<std::uint64_t>(x);
  range.width = static_cast<std::uint64_t>(width);
  return layOut(std::move(fixture));
}

Fixture StripFixture::removeDevice(Fixture fixture, std::int64_t index) {
  const std::size_t position = checkedIndex(fixture, index);
  fixture.mappedDevices.erase(
      std::next(fixture.mappedDevices.begin(), static_cast<std::ptrdiff_t>(position)));
  return layOut(std::move(fixture));
}

Fixture StripFixture::reorderDevices(Fixture fixture, std::int64_t oldIndex, std::int64_t newIndex) {
  const std::size_t from = checkedIndex(fixture, oldIndex);
  const std::size_t to = checkedIndex(fixture, newIndex);
  auto& devices = fixture.mappedDevices;
  MappedDevice moved = std::move(devices[from]);
  devices.erase(std::next(devices.begin(), static_cast<std::ptrdiff_t>(from)));
  // The target index is applied to the shortened list: moving 0 to 2 in A, B, C leaves B, C and
  // then gives B, C, A. An index equal to the shortened size is the end, which insert accepts.
  devices.insert(std::next(devices.begin(), static_cast<std::ptrdiff_t>(to)), std::move(moved));
  return layOut(std::move(fixture));
}

Fixture StripFixture::setFlipped(Fixture fixture, std::int64_t index, bool flipped) {
  // Direction does not affect any length or position, so no new layout is needed.
  fixture.mappedDevices[checkedIndex(fixture, index)].reversed = flipped;
  return fixture;
}

}  // namespace lumen
