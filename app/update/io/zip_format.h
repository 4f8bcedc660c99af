#pragma once

#include <cstdint>

namespace glowmere::update {

// Field values of the ZIP format that more than one reader checks.
inline constexpr std::uint32_t kZipSentinel32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kZipUtf8NameFlag = 1 << 11;
inline constexpr int kZipUnixHost = 3;
inline constexpr std::uint32_t kZipFileTypeMask = 0xF000;
inline constexpr std::uint32_t kZipSymbolicLinkType = 0xA000;

}  // namespace glowmere::update
