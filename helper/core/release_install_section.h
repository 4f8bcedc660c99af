#pragma once

#include <array>
#include <string_view>

#include "core/json_value.h"

namespace hoistwarden {

// The switches a signed descriptor may hand to the Windows installer, compared byte for byte.
inline constexpr std::array<std::string_view, 8> kInnoAllowedSilentArgs = {"/CLOSEAPPLICATIONS",
                                                                           "/FORCECLOSEAPPLICATIONS",
                                                                           "/NOCANCEL",
                                                                           "/NORESTART",
                                                                           "/SILENT",
                                                                           "/SP-",
                                                                           "/SUPPRESSMSGBOXES",
                                                                           "/VERYSILENT"};

inline constexpr std::string_view kDefaultInnoLogFileName = "verna_lift_inno_install.log";

// The descriptor's install section with every default filled in and unknown members dropped. The
// as-written form (effective false) is what is signed; the effective form (effective true) reads a
// package launch mode of "installerApp" as "privilegedInstallerTool" and is what installers obey.
// JsonError on a missing required member or a member of the wrong kind.
JsonValue ParseReleaseInstallSpec(const JsonValue& section, bool effective);

// Checks the effective section against the artifact kind, the platform and the presence of a build
// number, and enforces the installer rules. JsonError with a descriptor_message on refusal.
void ValidateReleaseInstallSpec(std::string_view artifact_kind, std::string_view platform,
                                bool has_build_number, const JsonValue& effective_install);

// A relative path to an ".exe" file that cannot leave its root or name a device or stream.
bool ValidateReleaseRelativePath(std::string_view path);

}  // namespace hoistwarden
