/*
 * Checks when a ValueNotifier calls its listeners: on a changed value only, and no longer once a
 * subscription is cancelled, even if that happens while a notification is under way.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kit/data/value_notifier.h"

namespace glowmere {
namespace {

TEST(ValueNotifier, OnlyAChangedValueNotifiesAndACancelledListenerHearsNoMore) {
  ValueNotifier<std::optional<int>> notifier;
  std::vector<std::optional<int>> heard;
  auto subscription = notifier.listen([&heard](const std::optional<int>& value) { heard.push_back(value); });

  // The notifier starts at nullopt, so this call changes nothing; neither does the second 3, which
  // leaves 3 and nullopt as the values heard.
  notifier.setValue(std::nullopt);
  notifier.setValue(3);
  notifier.setValue(3);
  notifier.setValue(std::nullopt);
  subscription.cancel();
  notifier.setValue(4);

  EXPECT_EQ(heard, (std::vector<std::optional<int>>{3, std::nullopt}));
  EXPECT_EQ(notifier.value(), 4);
}

TEST(ValueNotifier, AListenerCancellingAnotherDuringANotificationStopsItAtOnce) {
  ValueNotifier<int> notifier;
  // Declared before the first listener so that its lambda can capture it by reference; the real
  // subscription is assigned afterwards.
  ValueNotifier<int>::Subscription second;
  int secondCalls = 0;
  auto first = notifier.listen([&second](int) { second.cancel(); });
  second = notifier.listen([&secondCalls](int) { ++secondCalls; });

  notifier.setValue(1);

  EXPECT_EQ(secondCalls, 0);
}

}  // namespace
}  // namespace glowmere
