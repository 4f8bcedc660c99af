/*
 * Inventories the entries of a ZIP opened with miniz and raises on the first one whose method,
 * type, declared size or path breaks the restage rules. InventorySignedZip takes the entries in
 * archive order, passes each name through ValidateZipEntryPath and keeps running totals of
 * expanded bytes and path storage. The directories map holds files as well as directories under
 * their case-folded paths, which is how entries that differ only in case, or a file used as a
 * parent, are found. After a failure the caller's map keeps what was added up to then.
 */
#include "transactions/restage_zip_rules.h"

#include <miniz.h>

#include <array>
#include <cstring>
#include <utility>

#include "transactions/strict_utf8.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::size_t kMaxNameBytes = 32767;
constexpr std::size_t kMaxConvertedBytes = 2147483647;
// Counted in UTF-16 units, not in bytes.
constexpr std::uint64_t kMaxSegmentUnits = 255;
constexpr std::size_t kMaxComponents = 256;
constexpr std::uint32_t kDosReparsePointBit = 0x400;
// Selects the file type bits of a Unix mode, which a ZIP entry carries in the upper 16 bits of its
// external attributes.
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixDirectory = 0x4000;
constexpr std::uint32_t kUnixRegular = 0x8000;
constexpr std::uint32_t kUnixSymlink = 0xA000;
constexpr std::string_view kForbiddenSegmentCharacters = "\"*/:<>?\\|";

// Raises on overflow, since a wrapped sum would look small and slip under the storage limit.
std::uint64_t CheckedAdd(std::uint64_t left, std::uint64_t right) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(left, right, &sum)) {
    RaiseRestageError(restage_message::kPathStorageOverflow);
  }
  return sum;
}

// Native text is UTF-8 here, so both conversions are strict checks that keep their own messages.
std::string CheckedNativeText(std::string_view text, std::string_view unbounded, std::string_view malformed) {
  // Empty text is refused with the same message as text that is too long, so callers need at least
  // one character.
  if (text.empty() || text.size() > kMaxConvertedBytes) {
    RaiseRestageError(unbounded);
  }
  if (!IsStrictUtf8(text)) {
    RaiseRestageError(malformed);
  }
  return std::string(text);
}

void CheckSegment(std::string_view segment) {
  // An empty segment comes from a doubled slash: "a//b" splits into "a", "" and "b".
  if (segment.empty() || segment == "." || segment == "..") {
    RaiseRestageError(restage_message::kTraversal);
  }
  const std::string wide = ZipUtf8ToWide(segment);
  // For example, 200 two-byte letters take 400 bytes but 200 units, and pass.
  const std::uint64_t units = Utf16Length(wide);
  // Windows drops a trailing dot or space, so "a." and "a" would end up as the same file there.
  bool invalid = units < 1 || units > kMaxSegmentUnits || wide.back() == '.' || wide.back() == ' ' ||
                 IsReservedDosName(wide);
  for (const char character : wide) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, and every
    // non-ASCII name would be refused as a control character.
    invalid = invalid || static_cast<unsigned char>(character) < 0x20 ||
              kForbiddenSegmentCharacters.find(character) != std::string_view::npos;
  }
  if (invalid) {
    RaiseRestageError(restage_message::kInvalidSegment);
  }
}

// Builds the three spellings of one path: "Bin" and "App.exe" give utf8Path "Bin/App.exe",
// widePath with a backslash instead, and foldedKey as widePath in lower case. The list must not be
// empty, since the conversion at the end refuses empty text.
ZipEntryPath PathOfComponents(std::vector<std::string> components) {
  ZipEntryPath path;
  for (const std::string& component : components) {
    if (!path.utf8Path.empty()) {
      path.utf8Path += '/';
      path.widePath += '\\';
    }
    path.utf8Path += component;
    path.widePath += component;
  }
  path.components = std::move(components);
  path.foldedKey = WindowsPathToUtf8(FoldCaseInvariant(path.widePath));
  return path;
}

// Adds `charge` to the running storage, refusing a total above the limit.
void ChargePathStorage(std::uint64_t& storage, std::uint64_t charge, const ArchiveRestageLimits& limits) {
  const std::uint64_t total = CheckedAdd(storage, charge);
  if (total > limits.maxPathStorageBytes) {
    RaiseRestageError(restage_message::kPathStorage);
  }
  storage = total;
}

std::string ReadEntryName(mz_zip_archive& reader, mz_uint index) {
  // With no buffer, miniz returns the size the name needs including its terminator, so 2 is the
  // least for a name of one character.
  const mz_uint length = mz_zip_reader_get_filename(&reader, index, nullptr, 0);
  if (length < 2 || length > kMaxNameBytes + 1) {
    RaiseRestageError(restage_message::kNameLength);
  }
  // Filled with 0xFF so that a terminator that was not written shows up as a wrong last byte.
  std::string buffer(length, '\xff');
  const mz_uint read = mz_zip_reader_get_filename(&reader, index, buffer.data(), length);
  // The search leaves out the terminator and finds a zero byte inside the name, which would cut
  // the name short wherever it is read as a C string.
  if (read != length || buffer.back() != '\0' || std::memchr(buffer.data(), 0, length - 1) != nullptr) {
    RaiseRestageError(restage_message::kNameEncoding);
  }
  buffer.pop_back();
  return buffer;
}

void CheckEntryType(const mz_zip_archive_file_stat& stat) {
  // Attributes of 0x41ED0010 give mode 0x41ED and type 0x4000, a directory. Type 0 means the
  // archive records no Unix type and is accepted for both kinds; a directory must also declare no
  // content.
  const std::uint32_t type = (stat.m_external_attr >> 16) & kUnixTypeMask;
  const bool refused =
      (stat.m_external_attr & kDosReparsePointBit) != 0 || type == kUnixSymlink ||
      (stat.m_is_directory && ((type != 0 && type != kUnixDirectory) || stat.m_uncomp_size != 0)) ||
      (!stat.m_is_directory && type != 0 && type != kUnixRegular);
  if (refused) {
    RaiseRestageError(restage_message::kType);
  }
}

void AddImpliedParents(const ZipEntryPath& path, const ArchiveRestageLimits& limits,
                       ZipDirectoryMap& directories, std::uint64_t& storage) {
  // Visits the proper prefixes, shortest first: "a/b/c.txt" yields "a" and "a/b", while a name of
  // one component yields none.
  for (std::size_t count = 1; count < path.components.size(); ++count) {
    ZipEntryPath parent = PathOfComponents({path.components.begin(), path.components.begin() + count});
    const auto found = directories.find(parent.foldedKey);
    if (found != directories.end()) {
      // A parent must match in exact spelling: after "Bin/x", the entry "bin/y" finds the key
      // "bin" but a different widePath. A file "a" followed by "a/b" fails here too, because the
      // node is not a directory.
      if (!found->second.directory || found->second.entryPath.widePath != parent.widePath) {
        RaiseRestageError(restage_message::kParentCollision);
      }
      continue;
    }
    // The folded key is charged once more on top of the path's own size because the map stores its
    // own copy of it.
    ChargePathStorage(storage, CheckedAdd(ZipPathStorageSize(parent), parent.foldedKey.size()), limits);
    // Copied out first, since parent is moved from in the same call that needs the key.
    std::string key = parent.foldedKey;
    directories.emplace(std::move(key), ZipDirectoryNode{std::move(parent), true, false});
  }
}

void AddEntryNode(const ZipEntryPath& path, bool directory, const ArchiveRestageLimits& limits,
                  ZipDirectoryMap& directories, std::uint64_t& storage) {
  const auto found = directories.find(path.foldedKey);
  if (found != directories.end()) {
    ZipDirectoryNode& node = found->second;
    // Only a directory that an earlier entry implied may be named once more, by its own entry.
    if (node.entryPath.widePath != path.widePath || !directory || !node.directory || node.explicitEntry) {
      RaiseRestageError(restage_message::kCollision);
    }
    node.explicitEntry = true;
    return;
  }
  ChargePathStorage(storage, CheckedAdd(ZipPathStorageSize(path), path.foldedKey.size()), limits);
  directories.emplace(path.foldedKey, ZipDirectoryNode{path, directory, true});
}

}  // namespace

void CheckArchiveRestageHardBounds(const ArchiveRestageLimits& limits) {
  const std::array<std::pair<std::uint64_t, std::uint64_t>, 7> ranges{{
      {limits.maxEntries, kArchiveRestageHardBounds.maxEntries},
      {limits.maxTotalBytes, kArchiveRestageHardBounds.maxTotalBytes},
      {limits.maxEntryBytes, kArchiveRestageHardBounds.maxEntryBytes},
      {limits.maxPathStorageBytes, kArchiveRestageHardBounds.maxPathStorageBytes},
      {limits.maxSealBytes, kArchiveRestageHardBounds.maxSealBytes},
      {limits.maxDepth, kArchiveRestageHardBounds.maxDepth},
      {limits.maxRecoveryWork, kArchiveRestageHardBounds.maxRecoveryWork},
  }};
  for (const auto& [value, bound] : ranges) {
    // Zero is refused too, so a limit left at zero fails here.
    if (value < 1 || value > bound) {
      RaiseRestageError(restage_message::kHardBounds);
    }
  }
}

std::vector<ZipInventoryEntry> InventorySignedZip(mz_zip_archive& reader, const ArchiveRestageLimits& limits,
                                                  ZipDirectoryMap& directories) {
  CheckArchiveRestageHardBounds(limits);
  const mz_uint count = mz_zip_reader_get_num_files(&reader);
  if (count < 1 || count > limits.maxEntries) {
    RaiseRestageError(restage_message::kEntryCount);
  }
  std::vector<ZipInventoryEntry> entries;
  entries.reserve(count);
  std::uint64_t totalBytes = 0;
  std::uint64_t storage = 0;
  for (mz_uint index = 0; index < count; ++index) {
    mz_zip_archive_file_stat stat{};
    if (!mz_zip_reader_file_stat(&reader, index, &stat) || stat.m_is_encrypted || !stat.m_is_supported ||
        (stat.m_method != 0 && stat.m_method != MZ_DEFLATED)) {
      RaiseRestageError(restage_message::kMethod);
    }
    const bool directory = stat.m_is_directory != 0;
    CheckEntryType(stat);
    // These are the sizes the archive declares; nothing is decompressed here.
    if (stat.m_uncomp_size > limits.maxEntryBytes) {
      RaiseRestageError(restage_message::kEntryExpansion);
    }
    // Compares with what is left instead of adding first, so the sum cannot wrap. With a limit of
    // 100 and 70 used, an entry of 40 exceeds the remaining 30. The subtraction stays valid
    // because totalBytes never passes the limit.
    if (stat.m_uncomp_size > limits.maxTotalBytes - totalBytes) {
      RaiseRestageError(restage_message::kTotalExpansion);
    }
    totalBytes += stat.m_uncomp_size;

    ZipEntryPath path = ValidateZipEntryPath(ReadEntryName(reader, index), directory, true);
    // This charge is for the copy in the returned list; a new map node is charged separately. A
    // lone "a/b.txt" costs 224 here, 159 for the implied "a" and 231 for its own node, 614
    // together.
    ChargePathStorage(storage, ZipPathStorageSize(path), limits);
    AddImpliedParents(path, limits, directories, storage);
    AddEntryNode(path, directory, limits, directories, storage);
    entries.push_back({index, std::move(path), directory, stat.m_uncomp_size});
  }
  return entries;
}

ZipEntryPath ValidateZipEntryPath(std::string_view name, bool directory, bool checkControlNames) {
  // The length 3 is given explicitly because the set ends in a zero byte, which would otherwise
  // end the literal early.
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/' ||
      name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    RaiseRestageError(restage_message::kMalformedPath);
  }
  if (directory) {
    // A directory name must end in exactly one slash: "a/" is accepted and goes on as "a", while
    // "a//" is refused.
    if (name.back() != '/' || (name.size() > 1 && name[name.size() - 2] == '/')) {
      RaiseRestageError(restage_message::kDirectoryNotCanonical);
    }
    name.remove_suffix(1);
  } else if (name.back() == '/') {
    RaiseRestageError(restage_message::kFileDirectorySuffix);
  }

  std::vector<std::string> components;
  std::size_t start = 0;
  // "a/b.txt" gives "a" up to the slash at 1, then the rest from 2 on, "b.txt", and stops as no
  // slash is left.
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment =
        name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    CheckSegment(segment);
    components.emplace_back(segment);
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  if (components.empty() || components.size() > kMaxComponents) {
    RaiseRestageError(restage_message::kPathDepth);
  }
  // Applies to the archive root alone; the same name inside a subdirectory is allowed.
  if (checkControlNames && components.size() == 1 && IsRootControlName(components.front())) {
    RaiseRestageError(restage_message::kRootControlName);
  }
  return PathOfComponents(std::move(components));
}

bool IsReservedDosName(std::string_view component) {
  // Only the part before the first dot counts: "nul.txt" and "com1.tar.gz" are reserved, "COM0"
  // and "COM10" are not.
  std::string base(component.substr(0, component.find('.')));
  for (char& character : base) {
    if (character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CLOCK$") {
    return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

bool IsRootControlName(std::string_view component) {
  // Both sides are folded, so a control name is recognised in whatever ASCII case it is written.
  const std::string folded = FoldCaseInvariant(component);
  for (const std::string_view name : {kStageArtifactName, kStageReleaseManifestName, kStageProvenanceName}) {
    if (folded == FoldCaseInvariant(ZipUtf8ToWide(name))) {
      return true;
    }
  }
  return false;
}

// Folds ASCII letters only and keeps the length. Accented letters stay as they are, so names that
// differ only in the case of such a letter get different keys.
std::string FoldCaseInvariant(std::string_view text) {
  std::string folded(text);
  for (char& character : folded) {
    if (character >= 'A' && character <= 'Z') {
      character = static_cast<char>(character - 'A' + 'a');
    }
  }
  return folded;
}

std::string ZipUtf8ToWide(std::string_view bytes) {
  return CheckedNativeText(bytes, restage_message::kPathNotBoundedUtf8, restage_message::kPathNotUtf8);
}

std::string WindowsPathToUtf8(std::string_view text) {
  return CheckedNativeText(text, restage_message::kWindowsPathNotBounded,
                           restage_message::kWindowsPathNotUtf16);
}

// Counts the bytes that start a character and skips continuation bytes, so it expects valid UTF-8.
// A one-byte, a three-byte and a four-byte character make 8 bytes and 1 + 1 + 2 = 4 units.
std::uint64_t Utf16Length(std::string_view utf8) noexcept {
  std::uint64_t units = 0;
  for (const char character : utf8) {
    const auto byte = static_cast<unsigned char>(character);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;  // a four-byte sequence is a surrogate pair in UTF-16
    }
  }
  return units;
}

// A computed charge, not a measured size: 120 per path, 32 per component, and the texts, with wide
// ones at two bytes per unit. For "a/b.txt" that is 120 + 7 + 14 + 7 + 64 + 2 + 10 = 224.
std::uint64_t ZipPathStorageSize(const ZipEntryPath& path) {
  std::uint64_t size = 120;
  size = CheckedAdd(size, path.utf8Path.size());
  size = CheckedAdd(size, 2 * Utf16Length(path.widePath));
  size = CheckedAdd(size, path.foldedKey.size());
  size = CheckedAdd(size, 32 * static_cast<std::uint64_t>(path.components.size()));
  for (const std::string& component : path.components) {
    size = CheckedAdd(size, 2 * Utf16Length(component));
  }
  return size;
}

}  // namespace hoistwarden::transactions
