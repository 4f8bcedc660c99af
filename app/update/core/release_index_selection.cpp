#include "update/core/release_index_selection.h"

namespace glowmere::update {

std::optional<ReleaseIndexItem> selectReleaseIndexItem(const DesktopVersionInfo& runningVersion,
                                                       const ReleaseIndex& index, const QString& platform) {
  // One scan that keeps the highest so far. The version order is not transitive when some items
  // carry build numbers and others do not, so sorting by it would be undefined behaviour.
  const ReleaseIndexItem* selected = nullptr;
  DesktopVersionInfo selectedVersion;
  for (const ReleaseIndexItem& item : index.items) {
    if (item.platform != platform || item.channel != kUpdateChannel ||
        (item.rollout && item.rollout->percentage != 100)) {
      continue;
    }
    // Filtered items are never version-parsed: a bad version elsewhere does not disturb this one.
    DesktopVersionInfo version = item.versionInfo();
    if (compareDesktopVersions(version, runningVersion) <= 0) {
      continue;
    }
    if (selected == nullptr || compareDesktopVersions(version, selectedVersion) >= 0) {
      selected = &item;
      selectedVersion = std::move(version);
    }
  }
  return selected == nullptr ? std::nullopt : std::optional(*selected);
}

}  // namespace glowmere::update
