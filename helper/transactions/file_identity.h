#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "platform/file_handle.h"
#include "platform/file_system_calls.h"

namespace hoistwarden::transactions {

// The 128-bit id of an object on its volume: the inode (8 bytes) and the birth time in nanoseconds
// since 1970 (8 bytes), each big-endian. Inode numbers alone are reused once a file is deleted; the
// birth time tells the later file apart. A file system that records no birth time gives 0 there.
using FileId = std::array<std::uint8_t, 16>;

// Attribute bits kept in FileIdentity::attributes. The attributes are informative only (recorded in
// journals, never compared); a link never gets an identity, so the reparse-point bit is never set.
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

// One opened object, named by what no rename and no reboot changes: its volume and its id.
struct FileIdentity {
  // The file system's f_fsid (fstatfs), derived from its superblock: unlike st_dev, which can change
  // across reboots (subvolumes, device-mapper, NVMe order), it names the same volume after a power
  // loss, when recovery compares what a journal recorded.
  std::uint64_t volumeSerial = 0;
  FileId fileId{};
  std::uint32_t attributes = 0;
  std::uint32_t numberOfLinks = 0;
  bool directory = false;

  // Same volume, id and directory flag; attributes and link count are not compared.
  friend bool operator==(const FileIdentity& left, const FileIdentity& right) noexcept {
    return left.volumeSerial == right.volumeSerial && left.fileId == right.fileId &&
           left.directory == right.directory;
  }
};

// The identity behind a statx result on the volume `volumeSerial`, without any refusal.
FileIdentity FileIdentityFromStatus(const platform::FileStatus& status, std::uint64_t volumeSerial) noexcept;

// Whether two statx results of this boot are of one object: device, inode, birth time and type. For
// comparing a name with an open object right before acting on it; what outlives the process is a
// FileIdentity.
bool IsSameObject(const platform::FileStatus& left, const platform::FileStatus& right) noexcept;

// The identity of an open object, refusing what no mutation may touch: a symbolic link
// ("reparse-point identity rejected"), an object that is neither a regular file nor a directory
// ("special file object rejected"), and a non-directory whose link count is not exactly 1
// ("hard-linked mutation object rejected"), all kind unsafeObject. A failed statx raises "file
// identity query failed" (ioFailure), as does a failed fstatfs. The handle stays open either way.
FileIdentity QueryFileIdentityRejectingLinks(const platform::FileHandle& handle);

// 32 lower-case hex digits of the id in stored order; the reverse accepts either case and raises
// "invalid journal file ID" (invalid) for anything but 32 hex digits.
std::string FormatFileIdHex(const FileId& id);
FileId ParseFileIdHex(std::string_view text);

// The journal form: {"attributes","directory","fileId","numberOfLinks","volumeSerial"}, the volume
// serial as the signed 64-bit JSON integer of its bits. Parsing requires exactly these keys and
// keeps the low 32 bits of the two 32-bit fields; a wrong type raises the accessor's JsonError.
JsonValue SerializeFileIdentity(const FileIdentity& identity);
FileIdentity ParseFileIdentity(const JsonValue& value);

}  // namespace hoistwarden::transactions
