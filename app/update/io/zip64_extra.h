#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace glowmere::update {

// The values of an entry's ZIP64 extended information block (id 0x0001) that the entry's headers
// call for with their sentinels.
struct Zip64Extra {
  std::optional<qint64> uncompressedSize;
  std::optional<qint64> compressedSize;
  std::optional<qint64> localHeaderOffset;
  std::optional<std::uint32_t> diskNumber;
};

struct Zip64Needs {
  bool uncompressedSize = false;
  bool compressedSize = false;
  bool localHeaderOffset = false;
  bool diskNumber = false;
};

// Reads the needed values, in their fixed order, from the first 0x0001 block of an extra field;
// looks at nothing when nothing is needed. Fails with the extra-field and ZIP64 texts.
Zip64Extra readZip64Extra(const QByteArray& extra, Zip64Needs needs);

}  // namespace glowmere::update
