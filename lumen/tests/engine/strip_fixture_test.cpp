/*
 * Checks that StripFixture operations return fixtures whose mapped devices stand in the expected
 * order and fill one row without gaps, and that bad indices or ranges raise EngineFailure with the
 * matching text. Apart from the fixture that ends up empty, the tests start from abc(), 60 lights
 * in total. The two tables pair an operation with its outcome and build a new abc() for each row,
 * so no row depends on an earlier one.
 */
#include "engine/strip_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_failure.h"

namespace lumen {
namespace {

FixtureDevice device(const std::string& id, std::int32_t lights) {
  FixtureDevice result;
  result.id = id;
  result.lightCount = lights;
  return result;
}

// A, B and C: 10, 20 and 30 lights, each mapped whole.
Fixture abc() {
  Fixture fixture{"f-1", "Shelf", 0, 0, {}};
  fixture = StripFixture::addDevice(fixture, device("A", 10), 0, 10, false);
  fixture = StripFixture::addDevice(fixture, device("B", 20), 0, 20, false);
  return StripFixture::addDevice(fixture, device("C", 30), 0, 30, false);
}

std::string order(const Fixture& fixture) {
  std::string ids;
  for (const MappedDevice& mapped : fixture.mappedDevices) {
    ids += mapped.deviceId;
  }
  return ids;
}

TEST(StripFixtureMapping, OperationsGiveTheExpectedOrderAndLayout) {
  struct Row {
    const char* name;
    std::function<Fixture(Fixture)> apply;
    std::string order;
    // The sum of the mapped lights, not of the devices' full light counts: B cut to 5 of its 20
    // gives 10 + 5 + 30 = 45.
    std::uint64_t width;
  };
  // A reorder target is the index the device has afterwards, so moving 0 to 2 turns ABC into BCA.
  // A device may be mapped twice: the second A brings 3 lights, 60 + 3 = 63.
  const std::vector<Row> rows = {
      {"reorder first to last", [](Fixture f) { return StripFixture::reorderDevices(f, 0, 2); }, "BCA", 60},
      {"reorder last to first", [](Fixture f) { return StripFixture::reorderDevices(f, 2, 0); }, "CAB", 60},
      {"reorder in place", [](Fixture f) { return StripFixture::reorderDevices(f, 1, 1); }, "ABC", 60},
      {"remove the middle", [](Fixture f) { return StripFixture::removeDevice(f, 1); }, "AC", 40},
      {"shrink B to lights 5..9", [](Fixture f) { return StripFixture::adjustMappingSize(f, 1, 5, 5, 20); },
       "ABC", 45},
      {"add A again", [](Fixture f) { return StripFixture::addDevice(f, device("A", 10), 2, 3, true); },
       "ABCA", 63},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Fixture result = row.apply(abc());
    EXPECT_EQ(order(result), row.order);
    EXPECT_EQ(result.width, row.width);
    EXPECT_EQ(result.height, 1U);
    // The ranges lie end to end along the fixture.
    std::uint64_t offset = 0;
    // After B shrinks the offsets are 0, 10 and 15, so an operation must also shift the ranges
    // behind the entry it changes.
    for (const MappedDevice& mapped : result.mappedDevices) {
      EXPECT_EQ(mapped.fixtureRect, (Rect{offset, 0, mapped.deviceRect.width, 1}));
      offset += mapped.deviceRect.width;
    }
  }
}

TEST(StripFixtureMapping, AdjustingAndFlippingChangeOnlyTheirEntry) {
  const Fixture before = abc();
  const Fixture adjusted = StripFixture::adjustMappingSize(before, 1, 5, 5, 20);
  EXPECT_EQ(adjusted.mappedDevices[1].deviceRect, (Rect{5, 0, 5, 1}));
  // C would not compare equal as a whole: its fixtureRect starts at 15 instead of 30 once B is
  // shorter.
  EXPECT_EQ(adjusted.mappedDevices[0], before.mappedDevices[0]);

  const Fixture flipped = StripFixture::setFlipped(before, 2, true);
  EXPECT_TRUE(flipped.mappedDevices[2].reversed);
  Fixture expected = before;
  expected.mappedDevices[2].reversed = true;
  EXPECT_EQ(flipped, expected);
}

TEST(StripFixtureMapping, AFixtureWithoutDevicesHasNoExtent) {
  const Fixture empty =
      StripFixture::removeDevice(StripFixture::addDevice({}, device("A", 4), 0, 4, false), 0);
  EXPECT_EQ(empty.width, 0U);
  EXPECT_EQ(empty.height, 0U);
}

TEST(StripFixtureMapping, RefusedOperationsSayWhy) {
  struct Row {
    const char* name;
    std::function<Fixture(Fixture)> apply;
    std::string message;
  };
  // With three devices the valid indices are 0 to 2. A range needs at least one light and must end
  // within the device: 5 + 6 = 11 exceeds 10. Start 1 with INT64_MAX lights has an end that no
  // int64 can hold, so a check that simply adds the two would overflow.
  const std::vector<Row> rows = {
      {"remove past the end", [](Fixture f) { return StripFixture::removeDevice(f, 3); },
       strip_fixture_errors::indexOutOfRange(3, 3)},
      {"reorder from below 0", [](Fixture f) { return StripFixture::reorderDevices(f, -1, 0); },
       strip_fixture_errors::indexOutOfRange(-1, 3)},
      {"reorder to past the end", [](Fixture f) { return StripFixture::reorderDevices(f, 0, 3); },
       strip_fixture_errors::indexOutOfRange(3, 3)},
      {"flip past the end", [](Fixture f) { return StripFixture::setFlipped(f, 9, true); },
       strip_fixture_errors::indexOutOfRange(9, 3)},
      {"range past the device's end",
       [](Fixture f) { return StripFixture::adjustMappingSize(f, 0, 5, 6, 10); },
       strip_fixture_errors::rangeOutsideDevice(5, 6, 10)},
      {"empty range", [](Fixture f) { return StripFixture::adjustMappingSize(f, 0, 0, 0, 10); },
       strip_fixture_errors::rangeOutsideDevice(0, 0, 10)},
      {"range whose end overflows",
       [](Fixture f) { return StripFixture::adjustMappingSize(f, 0, 1, INT64_MAX, 10); },
       strip_fixture_errors::rangeOutsideDevice(1, INT64_MAX, 10)},
      {"added range past the device",
       [](Fixture f) { return StripFixture::addDevice(f, device("D", 4), 2, 3, false); },
       strip_fixture_errors::rangeOutsideDevice(2, 3, 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.apply(abc());
      ADD_FAILURE() << "the operation must be refused";
    } catch (const EngineFailure& error) {
      EXPECT_EQ(error.what(), row.message);
    }
  }
}

}  // namespace
}  // namespace lumen
