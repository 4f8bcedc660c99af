#pragma once

#include <miniz.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden::transactions {

// What one restage may accept, each bound from 1 up to its hard bound. Both install authorizers
// pass exactly the hard bounds.
struct ArchiveRestageLimits {
  std::uint64_t maxEntries = 0;           // entries of the archive; objects of a leftover tree
  std::uint64_t maxTotalBytes = 0;        // sum of the uncompressed sizes
  std::uint64_t maxEntryBytes = 0;        // uncompressed size of one entry
  std::uint64_t maxPathStorageBytes = 0;  // path storage of the inventory; path total of a walked tree
  std::uint64_t maxSealBytes = 0;         // length of a payload seal's text
  std::uint64_t maxDepth = 0;             // depth of a leftover tree that may be removed
  std::uint64_t maxRecoveryWork = 0;      // work steps of removing a leftover tree
};

inline constexpr ArchiveRestageLimits kArchiveRestageHardBounds{
    .maxEntries = 100000,
    .maxTotalBytes = 8589934592ULL,
    .maxEntryBytes = 4294967296ULL,
    .maxPathStorageBytes = 67108864,
    .maxSealBytes = 67108864,
    .maxDepth = 256,
    .maxRecoveryWork = 1000000,
};

// "archive restage limits exceed immutable hard bounds" unless every member lies in its range.
void CheckArchiveRestageHardBounds(const ArchiveRestageLimits& limits);

// The names of the control files in the application's stage; none may stand at the payload root.
inline constexpr std::string_view kStageArtifactName = ".verna_lift_artifact.zip";
inline constexpr std::string_view kStageReleaseManifestName = ".verna_lift_release_manifest.json";
inline constexpr std::string_view kStageProvenanceName = ".verna_lift_stage_provenance.json";

// The checked form of one relative entry path. Native ("wide") text is UTF-8 here; `widePath`
// joins the components with backslashes as the Windows form does, `utf8Path` with slashes.
struct ZipEntryPath {
  std::string utf8Path;
  std::string widePath;
  std::vector<std::string> components;
  // The collision key: two paths collide when their keys are equal.
  std::string foldedKey;
};

struct ZipInventoryEntry {
  std::uint32_t index = 0;  // position in the central directory
  ZipEntryPath entryPath;
  bool directory = false;
  std::uint64_t uncompressedSize = 0;
};

// One node of an inventory's directory map: an entry or a directory implied by an entry's path.
struct ZipDirectoryNode {
  ZipEntryPath entryPath;
  bool directory = false;
  bool explicitEntry = false;  // the archive has an entry for this path
};

// Keyed by folded key, in byte order.
using ZipDirectoryMap = std::map<std::string, ZipDirectoryNode>;

// The accepted entries of an initialised reader in central-directory order; `directories` receives
// every explicit entry and every implied parent. Refuses with the restage messages of the ZIP rules.
std::vector<ZipInventoryEntry> InventorySignedZip(mz_zip_archive& reader, const ArchiveRestageLimits& limits,
                                                  ZipDirectoryMap& directories);

// Checks one archive name (UTF-8 bytes, a directory's with its trailing slash) as a relative path
// below the payload root; `checkControlNames` refuses the stage's control names at the root.
ZipEntryPath ValidateZipEntryPath(std::string_view name, bool directory, bool checkControlNames);

// Device names Windows resolves in any folder (CON, PRN, AUX, NUL, CLOCK$, COM1-9, LPT1-9), also
// with an extension.
bool IsReservedDosName(std::string_view component);
bool IsRootControlName(std::string_view component);

// The collision fold: ASCII letters lower-cased, every other character kept. Archives are written
// for a case-insensitive Windows volume too; this catches README/readme, the collisions that
// archives in practice carry, without a locale table in the helper.
std::string FoldCaseInvariant(std::string_view text);

// Strict conversions between archive bytes and native text (both UTF-8 here): they refuse empty,
// unbounded and malformed text and return the input unchanged.
std::string ZipUtf8ToWide(std::string_view bytes);
std::string WindowsPathToUtf8(std::string_view text);

// The number of UTF-16 code units of well-formed UTF-8 text: the length Windows would count.
std::uint64_t Utf16Length(std::string_view utf8) noexcept;

// Path storage charged for one path (the bookkeeping the inventory spends per accepted path).
std::uint64_t ZipPathStorageSize(const ZipEntryPath& path);

}  // namespace hoistwarden::transactions
