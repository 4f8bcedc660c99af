/*
 * Pins down which release index item is chosen for a running version, and when a support policy
 * counts that version as too old. Selection cases write their items as short strings; indexOf
 * turns these into an index through ReleaseIndex::fromJson, and selected maps the chosen item back
 * to its position, so a table row needs just strings and numbers. Policy cases pass in the current
 * instant, which lets them test both sides of the enforcement boundary.
 */
#include "update/core/release_index_selection.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "release_test_documents.h"
#include "update/core/release_support_policy.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

// Items as "version[/build][@platform][#channel][%rollout]" with a release address naming the
// item's position, so the test can tell equal items apart.
ReleaseIndex indexOf(const QStringList& items) {
  JsonValue::Array values;
  for (qsizetype at = 0; at < items.size(); ++at) {
    QString shorthand = items[at];
    // The platform starts as linux and changes when the item has an @ part. Rows that keep the
    // default kUpdatePlatform match such items only while that constant has the same value.
    JsonValue::Object item{{"platform", JsonValue::string("linux")},
                           {"release", JsonValue::string(QStringLiteral("https://h/%1").arg(at))}};
    // Cuts one marker and its value out of the shorthand; the value ends at the next marker. From
    // "1.2.0%50" it takes 50 and leaves "1.2.0". Blanks are kept, so "1.2.0# stable " passes "
    // stable " on to the reader.
    const auto take = [&](QChar marker, const QString& key, bool integer) {
      const qsizetype position = shorthand.indexOf(marker);
      if (position < 0) {
        return;
      }
      const QString value = shorthand.mid(position + 1).section(QRegularExpression("[/@#%]"), 0, 0);
      shorthand.remove(position, value.size() + 1);
      if (key == "rollout") {
        item.emplace("rollout", JsonValue::object({{"percentage", JsonValue::integer(value.toLongLong())},
                                                   {"salt", JsonValue::string("s")}}));
      } else {
        // Replaces the preset platform; emplace would leave linux in place.
        item.insert_or_assign(key,
                              integer ? JsonValue::integer(value.toLongLong()) : JsonValue::string(value));
      }
    };
    take('%', "rollout", true);
    take('#', "channel", false);
    take('@', "platform", false);
    take('/', "buildNumber", true);
    // Must follow the four calls above, as only then is the rest the bare version. Metadata such
    // as "+8" stays in it, because the plus sign is no marker.
    item.insert_or_assign("version", JsonValue::string(shorthand));
    values.push_back(JsonValue::object(std::move(item)));
  }
  return ReleaseIndex::fromJson(
      {{"schemaVersion", JsonValue::integer(3)}, {"items", JsonValue::array(std::move(values))}});
}

// The position of the selected item, or -1 for none.
int selected(const char* running, const QStringList& items, const QString& platform = kUpdatePlatform) {
  // The running version as "version[/build]".
  const QStringList parts = QString::fromLatin1(running).split('/');
  const DesktopVersionInfo version =
      DesktopVersionInfo::fromParts(parts[0], parts.size() > 1 ? std::optional(parts[1]) : std::nullopt);
  const std::optional<ReleaseIndexItem> item = selectReleaseIndexItem(version, indexOf(items), platform);
  return item ? item->release.path().mid(1).toInt() : -1;
}

TEST(ReleaseIndexSelectionTest, PicksTheHighestEligibleItem) {
  struct Row {
    const char* name;
    const char* running;
    QStringList items;
    int selected;
    QString platform = kUpdatePlatform;
  };
  // With builds on both sides the build decides: for 1.0.0/5, item 0.9.0/6 is newer and 2.0.0/4 is
  // not. A missing or zero build falls back to the version.
  const Row rows[] = {
      {"no items", "1.0.0", {}, -1},
      {"highest of several", "1.0.0", {"1.1.0", "1.3.0", "1.2.0"}, 1},
      {"nothing newer", "2.0.0", {"1.1.0", "2.0.0"}, -1},
      {"later of equals", "1.0.0", {"1.2.0", "1.2.0", "1.1.0"}, 1},
      {"later of equal builds", "1.0.0", {"1.2.0/5", "1.3.0/5"}, 1},
      {"rollout 100", "1.0.0", {"1.2.0%100"}, 0},
      {"rollout 50", "1.0.0", {"1.2.0%50"}, -1},
      {"rollout 0", "1.0.0", {"1.1.0", "1.2.0%0"}, 0},
      {"other channel", "1.0.0", {"1.1.0", "1.2.0#beta"}, 0},
      {"channel with blanks", "1.0.0", {"1.2.0# stable "}, 0},
      {"other platform", "1.0.0", {"1.1.0", "1.2.0@windows"}, 0},
      {"windows when asked", "1.0.0", {"1.1.0", "1.2.0@windows"}, 1, "windows"},
      {"build 0 compares by version", "1.0.0", {"1.1.0/0", "1.0.5/9"}, 0},
      {"build 0 uses the version's metadata", "1.0.0+7", {"1.0.0+8/0"}, 0},
      {"build numbers decide", "1.0.0/5", {"0.9.0/6", "2.0.0/4"}, 0},
      {"bad version on another platform", "1.0.0", {"1.2.0", "nonsense@windows"}, 0},
      {"bad version on another channel", "1.0.0", {"nonsense#beta", "1.2.0"}, 1},
      {"bad version not rolled out", "1.0.0", {"nonsense%50", "1.2.0"}, 1},
      // Not transitive: 1.0.0/5 > 2.0.0/3 by build, 2.0.0/3 > 1.5.0 and 1.5.0 > 1.0.0/5 by version. A
      // sort by this order is undefined; the scan keeps 1.0.0/5, passes over 2.0.0/3, then takes 1.5.0.
      {"non-transitive items", "0.1.0", {"1.0.0/5", "2.0.0/3", "1.5.0"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(selected(row.running, row.items, row.platform), row.selected);
  }
}

// Eligibility is settled before the version is parsed, so the table's bad versions on ineligible
// items do no harm, while this eligible one stops the selection even though 1.2.0 is usable.
TEST(ReleaseIndexSelectionTest, BadVersionOfAnEligibleItemFailsTheSelection) {
  EXPECT_EQ(testing_support::updateErrorOf([] {
              selected("1.0.0", {"1.2.0", "1.2"});
            }),
            "FormatException: Could not parse \"1.2\".");
}

TEST(ReleaseSupportPolicyTest, AppliesBelowTheMinimumAndIsEnforcedFromItsInstant) {
  const UpdateInstant enforcedAfter = UpdateInstant::parse("2026-06-01T00:00:00Z");
  const ReleaseSupportPolicy policy{"1.2.0+40", enforcedAfter};
  // One microsecond is the smallest step, so this row and the one at the instant itself show that
  // the boundary is inclusive.
  const UpdateInstant justBefore = UpdateInstant::fromMicroseconds(enforcedAfter.microseconds() - 1);
  struct Row {
    const char* name;
    DesktopVersionInfo running;
    UpdateInstant now;
    bool applies;
    bool enforced;
  };
  const Row rows[] = {
      {"below, at the instant", DesktopVersionInfo::fromParts("1.1.0"), enforcedAfter, true, true},
      {"below, just before", DesktopVersionInfo::fromParts("1.1.0"), justBefore, true, false},
      {"at the minimum", DesktopVersionInfo::fromParts("1.2.0"), enforcedAfter, false, false},
      {"above", DesktopVersionInfo::fromParts("1.3.0"), enforcedAfter, false, false},
      // The minimum's build number comes from its metadata alone, so builds decide here.
      {"higher version, lower build", DesktopVersionInfo::fromParts("2.0.0", "39"), enforcedAfter, true,
       true},
      {"lower version, higher build", DesktopVersionInfo::fromParts("1.0.0", "41"), enforcedAfter, false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(policy.appliesTo(row.running), row.applies);
    EXPECT_EQ(policy.isEnforced(row.running, row.now), row.enforced);
  }
  // Built outside the error capture: the minimum is kept as text, and its parse error comes from
  // appliesTo.
  const ReleaseSupportPolicy bad{"1.2", enforcedAfter};
  EXPECT_EQ(testing_support::updateErrorOf([&] { bad.appliesTo(DesktopVersionInfo::fromParts("1.0.0")); }),
            "FormatException: Could not parse \"1.2\".");
}

}  // namespace
}  // namespace glowmere::update
