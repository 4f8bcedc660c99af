/*
 * Answers whether a word is a known strategy, provider or target class, and whether a strategy may
 * be combined with a given provider or target class. The first kind of question searches the
 * header's lists, the second finds the strategy's row and searches one of its two lists. All data
 * is constant and words are compared exactly, case included.
 */
#include "core/native_install_request_v1_tables.h"

#include <algorithm>
#include <span>

namespace hoistwarden::core {
namespace {

namespace provider = install_provider;
namespace target = install_target_class;

constexpr std::string_view kDirectoryProviders[] = {provider::kPlatformDirectory};
constexpr std::string_view kDirectoryTargets[] = {target::kSameUserWritable, target::kApplicationBundle,
                                                  target::kApplicationDirectory,
                                                  target::kProtectedApplication};
constexpr std::string_view kSingleFileProviders[] = {provider::kPlatformFile};
constexpr std::string_view kSingleFileTargets[] = {target::kSingleExecutable};
constexpr std::string_view kInstallerProviders[] = {provider::kMacosInstaller, provider::kWindowsInno};
constexpr std::string_view kInstallerTargets[] = {target::kApplicationBundle, target::kApplicationDirectory,
                                                  target::kProtectedApplication};
constexpr std::string_view kSystemPackageProviders[] = {provider::kApt, provider::kDnf};
constexpr std::string_view kSystemPackageTargets[] = {target::kSystemPackage};
constexpr std::string_view kExternalManagedProviders[] = {provider::kFlatpak, provider::kSnap};
constexpr std::string_view kExternalManagedTargets[] = {target::kExternalManaged};

// The spans own nothing, so they must view arrays that live as long as the table; they also let
// rows hold lists of different lengths.
struct StrategyRow {
  std::string_view strategy;
  std::span<const std::string_view> providers;
  std::span<const std::string_view> targetClasses;
};

// A strategy added to install_strategy::kAll needs a row here too, or it would count as known
// while both tables refuse it. Provider and target class are judged separately; no row ties one to
// the other.
constexpr StrategyRow kStrategyRows[] = {
    {install_strategy::kDirectoryReplace, kDirectoryProviders, kDirectoryTargets},
    {install_strategy::kSingleFileReplace, kSingleFileProviders, kSingleFileTargets},
    {install_strategy::kVerifiedInstallerHandoff, kInstallerProviders, kInstallerTargets},
    {install_strategy::kSystemPackageTransaction, kSystemPackageProviders, kSystemPackageTargets},
    {install_strategy::kExternalManagedRefresh, kExternalManagedProviders, kExternalManagedTargets},
};

template <typename Range>
bool Contains(const Range& values, std::string_view text) noexcept {
  return std::find(values.begin(), values.end(), text) != values.end();
}

// The pointer refers to the static table and stays valid; null means that no row has this name.
const StrategyRow* FindRow(std::string_view strategy) noexcept {
  for (const StrategyRow& row : kStrategyRows) {
    if (row.strategy == strategy) return &row;
  }
  return nullptr;
}

}  // namespace

bool IsInstallStrategy(std::string_view text) noexcept {
  return Contains(install_strategy::kAll, text);
}

bool IsInstallProvider(std::string_view text) noexcept {
  return Contains(install_provider::kAll, text);
}

bool IsInstallTargetClass(std::string_view text) noexcept {
  return Contains(install_target_class::kAll, text);
}

// An unknown strategy and a forbidden pair both give false, so IsInstallStrategy is needed to tell
// them apart. "apt" is allowed with "systemPackageTransaction" but not with "directoryReplace".
bool StrategyProviderTableAllows(std::string_view strategy, std::string_view provider) noexcept {
  const StrategyRow* row = FindRow(strategy);
  return row != nullptr && Contains(row->providers, provider);
}

// "sameUserWritable", for example, is listed for "directoryReplace" but not for
// "verifiedInstallerHandoff".
bool StrategyTargetClassTableAllows(std::string_view strategy, std::string_view targetClass) noexcept {
  const StrategyRow* row = FindRow(strategy);
  return row != nullptr && Contains(row->targetClasses, targetClass);
}

}  // namespace hoistwarden::core
