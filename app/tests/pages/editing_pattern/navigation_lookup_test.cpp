/*
 * Makes one lookup for a widget and calls it as the widget moves: null without a holder, the
 * holder's state while parented under its column, and null again once detached or deleted.
 */
#include "pages/editing_pattern/navigation_lookup.h"

#include <gtest/gtest.h>

#include "kit/navigation/app_navigation.h"

namespace glowmere {
namespace {

TEST(NavigationLookupTest, FollowsTheWidgetInAndOutOfAHolder) {
  auto* editor = new QWidget();
  const auto lookup = navigationLookupOf(editor);
  EXPECT_EQ(lookup(), nullptr);

  auto* column = new QWidget();
  AppNavigation holder(column);
  editor->setParent(column);
  EXPECT_EQ(lookup(), &holder.state());

  editor->setParent(nullptr);
  EXPECT_EQ(lookup(), nullptr);

  delete editor;
  EXPECT_EQ(lookup(), nullptr);
}

}  // namespace
}  // namespace glowmere
