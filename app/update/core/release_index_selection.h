#pragma once

#include <QString>
#include <optional>

#include "update/core/desktop_version_info.h"
#include "update/core/release_index.h"
#include "update/core/update_platform.h"

namespace glowmere::update {

// The release this installation should be offered: an item for `platform` on the stable channel,
// fully rolled out, newer than the running version, and the highest of those; among items that
// compare equal, the later one in the index. An item that reaches the version comparison with a
// version text that is not a semantic version fails the whole selection with its format error.
std::optional<ReleaseIndexItem> selectReleaseIndexItem(const DesktopVersionInfo& runningVersion,
                                                       const ReleaseIndex& index,
                                                       const QString& platform = kUpdatePlatform);

}  // namespace glowmere::update
