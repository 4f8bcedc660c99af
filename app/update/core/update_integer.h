#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

namespace glowmere::update {

// Reads a build number or a numeric version identifier: a signed 64-bit decimal integer with an
// optional leading "-" or "+", or a hexadecimal integer after the prefix "0x". Anything else, and
// any value outside the signed 64-bit range, is not an integer.
std::optional<std::int64_t> readUpdateInteger(QStringView text);

}  // namespace glowmere::update
