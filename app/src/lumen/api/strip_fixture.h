#pragma once

#include <QString>

#include "src/lumen/api/fixture.h"
#include "src/lumen/wire_value.h"

// The engine module `strip_fixture`: a fixture whose mapping is being edited. Each mapping
// operation answers with a new value; nothing is stored until it is written.
namespace glowmere::engine {

struct StripFixture {
  Fixture fixture;

  bool operator==(const StripFixture&) const = default;
  QString toString() const;
};

std::size_t qHash(const StripFixture& strip, std::size_t seed = 0);

StripFixture dco_decode_strip_fixture(const WireValue& raw);

}  // namespace glowmere::engine
