/*
 * Turns an installer transaction into one exact JSON text and back, and derives the installer run
 * from it. Writing validates the fields first; reading checks length, canonical form and member
 * names, fills the struct, then serializes it again and demands the same bytes. That last step
 * also runs the validation, so a parsed journal has passed the same rules as a written one. A new
 * field has to be added to the key list, the member count, the reader and the writer together, or
 * reading fails.
 */
#include "trust/windows_inno_transaction_journal.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "trust/inno_descriptor_text.h"
#include "trust/windows_inno_transaction_journal_error.h"

namespace hoistwarden::trust {

namespace {

// The limit is inclusive: a text of exactly 1048576 bytes is still read.
constexpr std::size_t kMaxJournalBytes = 1048576;
// Values taken from a journal are already held far below this by kMaxJournalBytes, so the bound
// matters for values set in memory or passed in directly.
constexpr std::size_t kMaxValueBytes = 2147483647;
// Must equal the number of names in the key list of ReadJournal and of members written by
// SerializeInnoTransactionJournal.
constexpr std::size_t kMemberCount = 23;

bool JournalContains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// False for a path that ends in a separator: "/opt/app/" has an empty filename, "/opt/app" has
// "app". With the trailing slash, parent_path() would give "/opt/app" itself, and the installer
// copy would land inside the target instead of beside it.
bool HasNamedLastElement(const std::string& path) {
  return !std::filesystem::path(path).filename().empty();
}

// Requiring lowercase hex before comparing means one digest has a single spelling, so plain string
// equality finds every duplicate. An empty list passes here; validate() refuses it beforehand.
void ValidateSignerAllowlist(const std::vector<std::string>& allowlist) {
  std::vector<std::string> seen;
  for (const std::string& thumbprint : allowlist) {
    if (!core::IsLowerHexSha256(thumbprint) || JournalContains(seen, thumbprint)) {
      ThrowWindowsInnoTransactionJournalError(inno_journal_message::kSignerAllowlist);
    }
    seen.push_back(thumbprint);
  }
}

// Order is free but repeats are not. A second "/SILENT" is caught as a duplicate and gives
// kArguments, while "/SILENT" followed by "/VERYSILENT" passes the duplicate test and gives
// kMultipleSilentModes.
void ValidateSilentArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> seen;
  bool silent_mode = false;
  for (const std::string& argument : arguments) {
    if (!IsInnoAllowedSilentArgument(argument) || JournalContains(seen, argument)) {
      ThrowWindowsInnoTransactionJournalError(inno_journal_message::kArguments);
    }
    if (argument == "/SILENT" || argument == "/VERYSILENT") {
      if (silent_mode) {
        ThrowWindowsInnoTransactionJournalError(inno_journal_message::kMultipleSilentModes);
      }
      silent_mode = true;
    }
    seen.push_back(argument);
  }
  // Checked after the loop because the required arguments may stand anywhere in the list.
  // "/NORESTART" alone fails for want of a silent mode, and "/VERYSILENT" alone fails for want of
  // "/NORESTART".
  if (!silent_mode || !JournalContains(seen, "/NORESTART")) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kArgumentsIncomplete);
  }
}

// With native set, each item goes through the strict text check, so an empty or malformed one
// throws; otherwise items are stored as they are.
JsonValue StringArray(const std::vector<std::string>& items, bool native) {
  JsonArray array;
  for (const std::string& item : items) {
    array.push_back(MakeJsonString(native ? InnoJournalWideToUtf8(item) : item));
  }
  return MakeJsonArray(std::move(array));
}

std::vector<std::string> ReadStringArray(const JsonValue& value, bool native) {
  std::vector<std::string> items;
  for (const JsonValue& item : AsJsonArray(value)) {
    items.push_back(native ? InnoJournalUtf8ToWide(AsJsonString(item)) : AsJsonString(item));
  }
  return items;
}

// The steps run from cheap to specific: the size is bounded before parsing, and the member set is
// settled before any member is read. Errors from the JSON helpers pass through here and are
// translated by ParseInnoTransactionJournal.
WindowsInnoTransactionJournal ReadJournal(std::string_view text) {
  if (text.empty() || text.size() > kMaxJournalBytes) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kLength);
  }
  const JsonValue root = ParseJson(text);
  // One transaction may have just one accepted text. Input that parses but differs by a single
  // byte from the canonical writer's output is refused.
  if (SerializeCanonicalJson(root) != text) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kNotCanonical);
  }
  static const std::vector<std::string_view> keys{"currentBuildNumber",
                                                  "currentExecutableSha256",
                                                  "currentVersion",
                                                  "descriptorSha256",
                                                  "desiredBuildNumber",
                                                  "desiredExecutableSha256",
                                                  "desiredVersion",
                                                  "executableRelativePath",
                                                  "inheritInstallDirectory",
                                                  "installerLeaf",
                                                  "installerLength",
                                                  "installerSha256",
                                                  "logFileName",
                                                  "ownerProcessId",
                                                  "ownerProcessStartIdentity",
                                                  "packageId",
                                                  "provenanceSha256",
                                                  "relaunchAfterInstall",
                                                  "schemaVersion",
                                                  "signerCertificateSha256",
                                                  "silentArgs",
                                                  "targetPath",
                                                  "transactionId"};
  // The kind is tested first, so a non-object root never reaches AsJsonObject. The 23 names are
  // distinct, so an object of 23 members that holds all of them has no room for an unknown or
  // repeated one.
  if (root.kind() != JsonValueKind::kObject || AsJsonObject(root).size() != kMemberCount ||
      !std::all_of(keys.begin(), keys.end(),
                   [&](std::string_view key) { return FindJsonMember(root, key) != nullptr; })) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kFields);
  }
  const auto member = [&](std::string_view key) -> const JsonValue& { return RequireJsonMember(root, key); };
  const auto text_of = [&](std::string_view key) { return AsJsonString(member(key)); };
  // Used for paths and file names: these must be non-empty strict UTF-8, so an empty one fails
  // here, before validate() sees it.
  const auto native_of = [&](std::string_view key) {
    return InnoJournalUtf8ToWide(AsJsonString(member(key)));
  };
  const auto integer_of = [&](std::string_view key) { return AsJsonInteger(member(key)); };

  WindowsInnoTransactionJournal journal;
  journal.schemaVersion = integer_of("schemaVersion");
  journal.transactionId = text_of("transactionId");
  journal.packageId = text_of("packageId");
  journal.targetPath = native_of("targetPath");
  journal.installerLeaf = native_of("installerLeaf");
  journal.installerSha256 = text_of("installerSha256");
  journal.installerLength = integer_of("installerLength");
  journal.descriptorSha256 = text_of("descriptorSha256");
  journal.provenanceSha256 = text_of("provenanceSha256");
  journal.currentVersion = text_of("currentVersion");
  journal.currentBuildNumber = integer_of("currentBuildNumber");
  journal.currentExecutableSha256 = text_of("currentExecutableSha256");
  journal.desiredVersion = text_of("desiredVersion");
  journal.desiredBuildNumber = integer_of("desiredBuildNumber");
  journal.expectation.inheritInstallDirectory = AsJsonBool(member("inheritInstallDirectory"));
  journal.expectation.relaunchAfterInstall = AsJsonBool(member("relaunchAfterInstall"));
  journal.expectation.installedExecutableRelativePath = native_of("executableRelativePath");
  // The JSON name differs from the field name here, as it does for executableRelativePath. The
  // writer uses the same mapping, and changing one side alone breaks the round trip.
  journal.expectation.installedExecutableSha256 = text_of("desiredExecutableSha256");
  journal.expectation.logFileName = native_of("logFileName");
  journal.expectation.silentArgs = ReadStringArray(member("silentArgs"), true);
  journal.expectation.signerCertificateSha256 = ReadStringArray(member("signerCertificateSha256"), false);

  const std::int64_t owner = integer_of("ownerProcessId");
  // The range is tested before the cast because narrowing would wrap: 4294967297 would turn into
  // process ID 1 and 4294967296 into 0.
  if (owner < 1 || owner > std::numeric_limits<std::uint32_t>::max()) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kOwnerProcessId);
  }
  journal.ownerProcessId = static_cast<std::uint32_t>(owner);
  journal.ownerProcessStartIdentity = integer_of("ownerProcessStartIdentity");
  if (journal.ownerProcessStartIdentity < 1) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kOwnerStartIdentity);
  }
  // Does two jobs: serializing calls validate(), which applies the field rules to the parsed
  // values, and the comparison proves that no value was lost or altered on its way into the
  // struct.
  if (SerializeInnoTransactionJournal(journal) != text) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kEncodingChanged);
  }
  return journal;
}

}  // namespace

// Does not check the ID itself; validate() tests that it is a lowercase UUID before comparing the
// stored leaf with this result.
std::string InnoInstallerLeaf(std::string_view transactionId) {
  return ".verna-lift-inno-" + std::string(transactionId) + ".exe";
}

void WindowsInnoTransactionJournal::validate() const {
  const auto non_negative = [](std::int64_t value) { return value >= 0; };
  // The leaf is stored although it follows from the transaction ID, so the two must agree. A build
  // number of 0 is allowed but an installer length of 0 is not. inheritInstallDirectory has to be
  // true, whereas relaunchAfterInstall may have either value and is not tested.
  if (schemaVersion != 1 || !core::IsLowercaseUuid4(transactionId) || packageId.empty() ||
      !IsCanonicalAbsoluteInnoPath(targetPath) || !HasNamedLastElement(targetPath) ||
      installerLeaf != InnoInstallerLeaf(transactionId) || !IsSafeInnoLeafName(installerLeaf) ||
      !core::IsLowerHexSha256(installerSha256) || installerLength <= 0 ||
      !core::IsLowerHexSha256(descriptorSha256) || !core::IsLowerHexSha256(provenanceSha256) ||
      currentVersion.empty() || !non_negative(currentBuildNumber) ||
      !core::IsLowerHexSha256(currentExecutableSha256) || desiredVersion.empty() ||
      !non_negative(desiredBuildNumber) || !expectation.inheritInstallDirectory ||
      !IsSafeRelativeExecutablePath(expectation.installedExecutableRelativePath) ||
      !core::IsLowerHexSha256(expectation.installedExecutableSha256) ||
      !IsSafeInnoLeafName(expectation.logFileName) || ownerProcessId == 0 || ownerProcessStartIdentity < 1 ||
      expectation.signerCertificateSha256.empty()) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kInvalid);
  }
  ValidateSignerAllowlist(expectation.signerCertificateSha256);
  ValidateSilentArguments(expectation.silentArgs);
}

// For targetPath "/opt/app" the parent is "/opt", so the installer path is
// "/opt/.verna-lift-inno-<transactionId>.exe". Version and build number come from the desired
// side; the current ones are not passed on.
ProtectedInnoRunRequest WindowsInnoTransactionJournal::runRequest() const {
  // Has to come first: the parent is meaningful only for an absolute target with a named last
  // element, and the leaf is joined to it without further checks.
  validate();
  const std::filesystem::path parent = std::filesystem::path(targetPath).parent_path();
  ProtectedInnoRunRequest request;
  request.installerPath = (parent / installerLeaf).native();
  request.installerSha256 = installerSha256;
  request.packageId = packageId;
  request.version = desiredVersion;
  request.buildNumber = desiredBuildNumber;
  request.targetPath = targetPath;
  request.targetParent = parent.native();
  request.expectation = expectation;
  return request;
}

// Validation precedes any output, so an invalid journal throws instead of producing a text that
// could be stored.
std::string SerializeInnoTransactionJournal(const WindowsInnoTransactionJournal& journal) {
  journal.validate();
  const ProtectedInnoExpectation& expectation = journal.expectation;
  JsonObject members{
      {"currentBuildNumber", MakeJsonInteger(journal.currentBuildNumber)},
      {"currentExecutableSha256", MakeJsonString(journal.currentExecutableSha256)},
      {"currentVersion", MakeJsonString(journal.currentVersion)},
      {"descriptorSha256", MakeJsonString(journal.descriptorSha256)},
      {"desiredBuildNumber", MakeJsonInteger(journal.desiredBuildNumber)},
      {"desiredExecutableSha256", MakeJsonString(expectation.installedExecutableSha256)},
      {"desiredVersion", MakeJsonString(journal.desiredVersion)},
      {"executableRelativePath",
       MakeJsonString(InnoJournalWideToUtf8(expectation.installedExecutableRelativePath))},
      {"inheritInstallDirectory", MakeJsonBool(expectation.inheritInstallDirectory)},
      {"installerLeaf", MakeJsonString(InnoJournalWideToUtf8(journal.installerLeaf))},
      {"installerLength", MakeJsonInteger(journal.installerLength)},
      {"installerSha256", MakeJsonString(journal.installerSha256)},
      {"logFileName", MakeJsonString(InnoJournalWideToUtf8(expectation.logFileName))},
      {"ownerProcessId", MakeJsonInteger(static_cast<std::int64_t>(journal.ownerProcessId))},
      {"ownerProcessStartIdentity", MakeJsonInteger(journal.ownerProcessStartIdentity)},
      {"packageId", MakeJsonString(journal.packageId)},
      {"provenanceSha256", MakeJsonString(journal.provenanceSha256)},
      {"relaunchAfterInstall", MakeJsonBool(expectation.relaunchAfterInstall)},
      {"schemaVersion", MakeJsonInteger(journal.schemaVersion)},
      {"signerCertificateSha256", StringArray(expectation.signerCertificateSha256, false)},
      {"silentArgs", StringArray(expectation.silentArgs, true)},
      {"targetPath", MakeJsonString(InnoJournalWideToUtf8(journal.targetPath))},
      {"transactionId", MakeJsonString(journal.transactionId)},
  };
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

WindowsInnoTransactionJournal ParseInnoTransactionJournal(std::string_view text) {
  try {
    return ReadJournal(text);
  } catch (const WindowsInnoTransactionJournalError&) {
    throw;
  } catch (const std::exception&) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kCorrupt);
  }
}

// Converts nothing: the bytes come back unchanged once they pass. Refusing the empty string here
// means that no path, file name or silent argument in a parsed journal can be empty.
std::string InnoJournalUtf8ToWide(std::string_view value) {
  if (value.empty() || value.size() > kMaxValueBytes || !core::IsStrictUtf8(value)) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kUtf8Value);
  }
  return std::string(value);
}

// The same test for the writing direction; only the message differs, which shows whether reading
// or writing met the bad value.
std::string InnoJournalWideToUtf8(std::string_view value) {
  if (value.empty() || value.size() > kMaxValueBytes || !core::IsStrictUtf8(value)) {
    ThrowWindowsInnoTransactionJournalError(inno_journal_message::kUtf16Value);
  }
  return std::string(value);
}

}  // namespace hoistwarden::trust
