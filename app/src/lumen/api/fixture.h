#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "src/lumen/api/mapped_device.h"
#include "src/lumen/wire_value.h"

// Records of the engine module `fixture`: a virtual light laid onto device lights.
namespace glowmere::engine {

struct Fixture {
  QString id;
  QString name;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // In mapping order.
  std::vector<MappedDevice> mappedDevices;

  bool operator==(const Fixture&) const = default;
  QString toString() const;
};

std::size_t qHash(const Fixture& fixture, std::size_t seed = 0);

Fixture dco_decode_fixture(const WireValue& raw);
std::vector<Fixture> dco_decode_list_fixture(const WireValue& raw);

}  // namespace glowmere::engine
