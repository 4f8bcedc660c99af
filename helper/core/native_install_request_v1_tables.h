#pragma once

#include <array>
#include <string_view>

namespace hoistwarden::core {

// `InstallStrategy`: how an install replaces what is installed.
namespace install_strategy {
inline constexpr std::string_view kDirectoryReplace = "directoryReplace";
inline constexpr std::string_view kSingleFileReplace = "singleFileReplace";
inline constexpr std::string_view kVerifiedInstallerHandoff = "verifiedInstallerHandoff";
inline constexpr std::string_view kSystemPackageTransaction = "systemPackageTransaction";
inline constexpr std::string_view kExternalManagedRefresh = "externalManagedRefresh";
inline constexpr std::array<std::string_view, 5> kAll = {kDirectoryReplace, kSingleFileReplace,
                                                         kVerifiedInstallerHandoff, kSystemPackageTransaction,
                                                         kExternalManagedRefresh};
}  // namespace install_strategy

// `InstallProvider`: what carries out a strategy.
namespace install_provider {
inline constexpr std::string_view kPlatformDirectory = "platformDirectory";
inline constexpr std::string_view kPlatformFile = "platformFile";
inline constexpr std::string_view kMacosInstaller = "macosInstaller";
inline constexpr std::string_view kWindowsInno = "windowsInno";
inline constexpr std::string_view kApt = "apt";
inline constexpr std::string_view kDnf = "dnf";
inline constexpr std::string_view kFlatpak = "flatpak";
inline constexpr std::string_view kSnap = "snap";
inline constexpr std::array<std::string_view, 8> kAll = {
    kPlatformDirectory, kPlatformFile, kMacosInstaller, kWindowsInno, kApt, kDnf, kFlatpak, kSnap};
}  // namespace install_provider

// `InstallTargetClass`: what kind of installed thing a target is; a policy may allow the same seven.
namespace install_target_class {
inline constexpr std::string_view kSameUserWritable = "sameUserWritable";
inline constexpr std::string_view kApplicationBundle = "applicationBundle";
inline constexpr std::string_view kApplicationDirectory = "applicationDirectory";
inline constexpr std::string_view kSingleExecutable = "singleExecutable";
inline constexpr std::string_view kProtectedApplication = "protectedApplication";
inline constexpr std::string_view kSystemPackage = "systemPackage";
inline constexpr std::string_view kExternalManaged = "externalManaged";
inline constexpr std::array<std::string_view, 7> kAll = {
    kSameUserWritable,     kApplicationBundle, kApplicationDirectory, kSingleExecutable,
    kProtectedApplication, kSystemPackage,     kExternalManaged};
}  // namespace install_target_class

bool IsInstallStrategy(std::string_view text) noexcept;
bool IsInstallProvider(std::string_view text) noexcept;
bool IsInstallTargetClass(std::string_view text) noexcept;

// `StrategyProviderTable`: whether the strategy's row lists the provider (false for an unknown strategy).
bool StrategyProviderTableAllows(std::string_view strategy, std::string_view provider) noexcept;
// `StrategyTargetClassTable`: whether the strategy's row lists the target class.
bool StrategyTargetClassTableAllows(std::string_view strategy, std::string_view targetClass) noexcept;

}  // namespace hoistwarden::core
