#pragma once

#include <QString>

#include <cstdint>

#include "bridge/wire_value.h"

// The mapping records of the engine module `strip_fixture`: which lights of a device a fixture
// uses, and where they land in the fixture.
namespace glowmere::engine {

struct Rect {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  bool operator==(const Rect&) const = default;
  QString toString() const;
};

struct MappedDevice {
  QString deviceId;
  // x is the first light used, width the number of lights; y and height are carried unchanged.
  Rect deviceRect;
  // Set by the engine.
  Rect fixtureRect;
  bool reversed = false;
  // Carried unchanged.
  bool secondFlag = false;

  bool operator==(const MappedDevice&) const = default;
  QString toString() const;
};

std::size_t qHash(const Rect& rect, std::size_t seed = 0);
std::size_t qHash(const MappedDevice& device, std::size_t seed = 0);

Rect dco_decode_rect(const WireValue& raw);
MappedDevice dco_decode_mapped_device(const WireValue& raw);
std::vector<MappedDevice> dco_decode_list_mapped_device(const WireValue& raw);

}  // namespace glowmere::engine
