#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The records of the fixture and strip-fixture modules: a virtual light and the device ranges
// laid onto it.
namespace lumen {

struct Rect {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  bool operator==(const Rect&) const = default;
};

struct MappedDevice {
  std::string deviceId;
  Rect deviceRect;
  Rect fixtureRect;
  bool reversed = false;
  bool secondFlag = false;

  bool operator==(const MappedDevice&) const = default;
};

struct Fixture {
  std::string id;
  std::string name;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<MappedDevice> mappedDevices;

  bool operator==(const Fixture&) const = default;
};

}  // namespace lumen
