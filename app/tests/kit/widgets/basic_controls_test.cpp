/*
 * Pins down what the basic controls look like and when they call back. Looks are checked by
 * grabbing a widget, or painting into an image, and reading single pixels; behaviour by clicking
 * or typing and then looking at what the callbacks recorded. Several tests hand a control new
 * params after construction, the way a parent updates it, and expect the new state without a
 * report. Whatever depends on being on screen, such as running animations, first waits for the
 * window to be exposed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <utility>
#include <vector>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_link_button.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_progress_bar.h"
#include "kit/widgets/app_text_box.h"

namespace glowmere {
namespace {

// Grabbing renders the widget with its children even when it was never shown. The point counts
// image pixels, which match widget coordinates at a device pixel ratio of 1.
QRgb pixelAt(QWidget& widget, QPoint point) {
  return widget.grab().toImage().pixel(point);
}

TEST(AppButton, FillFollowsStyleAndADisabledButtonLosesItsColour) {
  struct Row {
    AppButtonStyle style;
    bool enabled;
    QRgb fill;
  };
  const Row rows[] = {
      {AppButtonStyle::primary, true, AppTheme::color},
      {AppButtonStyle::destructive, true, 0xFFEF5552},
      {AppButtonStyle::secondary, true, AppTheme::backgroundColorL1()},
      {AppButtonStyle::primary, false, AppTheme::backgroundColorL1()},
      {AppButtonStyle::destructive, false, AppTheme::backgroundColorL1()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(toString(row.style).toStdString() + (row.enabled ? " enabled" : " disabled"));
    std::function<void()> onPressed;
    // The button has no enabled flag of its own in its params: an empty callback is what disables
    // it.
    if (row.enabled) onPressed = [] {};
    AppButton button({QStringLiteral("Go"), onPressed, row.style});
    // A fixed size makes the sampled point predictable: rows run from 0 to 34, so 17 is the middle
    // one.
    button.resize(80, 35);
    EXPECT_EQ(button.isEnabled(), row.enabled);
    // Left of the caption, clear of the rounded corners.
    EXPECT_EQ(pixelAt(button, {6, 17}), row.fill);
  }
}

TEST(AppButton, OnlyAnEnabledButtonRunsItsCallback) {
  int presses = 0;
  AppButton button({QStringLiteral("Go"), [&] { ++presses; }, AppButtonStyle::primary});
  button.resize(80, 35);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
  // Taking the callback away disables the button, so the second click must leave the count at 1.
  button.setParams({QStringLiteral("Go"), {}, AppButtonStyle::primary});
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST(AppCheckbox, ALabelTapTogglesOnceAndAParentUpdateWins) {
  std::vector<bool> reported;
  auto* label = new QLabel(QStringLiteral("Loop"));
  auto onChanged = [&](bool value) { reported.push_back(value); };
  AppCheckbox checkbox({false, CheckboxSize::regular, onChanged, label});
  checkbox.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&checkbox));

  // A tap handled by both the label and the box would report true and then false; exactly one
  // report is allowed.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(reported, std::vector<bool>{true});
  EXPECT_TRUE(checkbox.shownValue());

  QTest::mouseClick(checkbox.box(), Qt::LeftButton);
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));

  QTest::mouseClick(label, Qt::LeftButton);
  ASSERT_TRUE(checkbox.shownValue());
  // A parent that did not take the change over sets the old value again.
  checkbox.setParams({false, CheckboxSize::regular, onChanged, label});
  // Setting the value from outside changes what is shown but reports nothing, so the count stays
  // at the three taps. A report here would send the parent's own update back to it.
  EXPECT_FALSE(checkbox.shownValue());
  EXPECT_EQ(reported.size(), 3u);
}

TEST(AppCheckbox, EverySizeDrawsABoxLargeEnoughToSeeAndLighterThanThePanelsBehind) {
  struct Row {
    CheckboxSize size;
    int side;
  };
  // The sides do not shrink in step with scaleOf: mini has scale 0.5, which would make 9 of
  // regular's 18, yet its box is 14, the same as small.
  const std::vector<Row> rows{{CheckboxSize::mini, 14},
                              {CheckboxSize::small, 14},
                              {CheckboxSize::medium, 15},
                              {CheckboxSize::regular, 18}};
  for (const Row& row : rows) {
    SCOPED_TRACE(toString(row.size).toStdString());
    EXPECT_EQ(checkboxSideOf(row.size), row.side);
    AppCheckbox checkbox({false, row.size, {}, new QLabel(QStringLiteral("reversed"))});
    checkbox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&checkbox));
    QCheckBox* box = checkbox.box();
    QStyleOptionButton option;
    // Takes over the box's own rectangle and state, so the style answers with the place where it
    // really draws the indicator.
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    EXPECT_EQ(indicator.size(), QSize(row.side, row.side));
    // The box is unchecked, so its centre shows the plain fill and no tick.
    const QColor inside = box->grab().toImage().pixelColor(indicator.center());
    // 0x28 is 40, so the fill needs a lightness of at least 41.
    EXPECT_GT(inside.lightness(), QColor::fromRgba(0xFF282828).lightness());
  }
}

TEST(AppIconButton, GlowRunsFromInvisibleToFullAlpha) {
  const GlowShadow off = glowShadowAt(0.0);
  EXPECT_EQ(off.alpha, 0);
  EXPECT_DOUBLE_EQ(off.blurRadius, 5.0);
  EXPECT_DOUBLE_EQ(off.spreadRadius, 0.15);
  const GlowShadow full = glowShadowAt(1.0);
  EXPECT_EQ(full.alpha, 90);
  EXPECT_DOUBLE_EQ(full.blurRadius, 15.0);
  EXPECT_DOUBLE_EQ(full.spreadRadius, 0.30);
}

TEST(AppIconButton, GlowAnimationLivesOnlyWhileTheGlowIsShown) {
  AppIconButton::Params params{new AppIcon({AppIcons::close}), {}, QMargins(5, 5, 5, 5), true};
  AppIconButton button(params);
  // Asserted, since the next line would follow a null pointer.
  ASSERT_NE(button.glowAnimation(), nullptr);
  EXPECT_TRUE(button.glowAnimation()->isRunning());
  // Only the flag changes. The content is still the same icon object, so the button has to cope
  // with being given the child it already holds.
  params.glow = false;
  button.setParams(params);
  EXPECT_EQ(button.glowAnimation(), nullptr);
}

// The glow painted at a fixed animation value: the same fall-off beyond every side of the button,
// round its ends, and no brighter in the middle of a wide button than at its ends.
TEST(AppIconButton, TheGlowFollowsTheButtonsShape) {
  struct Row {
    const char* name;
    QSize size;
    double v;
  };
  const Row rows[] = {
      {"square, full", QSize(30, 30), 1.0},
      {"square, halfway", QSize(30, 30), 0.6},
      {"wide, full", QSize(240, 30), 1.0},
      {"wide, halfway", QSize(240, 30), 0.6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const GlowShadow shadow = glowShadowAt(row.v);
    const QRect button(QPoint(40, 40), row.size);
    // 40 pixels of room on each side keep every sampled point inside the image: at full glow the
    // reach is ceil(0.30 + 15) = 16, and the loop goes to 18.
    QImage image(button.marginsAdded(QMargins(40, 40, 40, 40)).size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is read.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      paintGlow(painter, button, row.v);
    }
    const auto alpha = [&](int x, int y) { return image.pixelColor(x, y).alpha(); };
    const QPoint middle = button.center();
    // Under the button the glow is not yet falling off, so the middle carries the full alpha, 90
    // at v = 1.
    EXPECT_NEAR(alpha(middle.x(), middle.y()), shadow.alpha, 1);
    // Pixels k beyond each side, from the left end's and the top's middle.
    const int reach = static_cast<int>(std::ceil(shadow.spreadRadius + shadow.blurRadius));
    for (int k = 1; k <= reach + 2; ++k) {
      SCOPED_TRACE(k);
      // The value above the button is the yardstick for the other three sides. right() and
      // bottom() name the last pixel inside, so adding k steps just as far out as subtracting it
      // from left() and top().
      const int above = alpha(middle.x(), button.top() - k);
      EXPECT_NEAR(alpha(button.left() - k, middle.y()), above, 2);
      EXPECT_NEAR(alpha(button.right() + k, middle.y()), above, 2);
      EXPECT_NEAR(alpha(middle.x(), button.bottom() + k), above, 2);
      // The glow has to start right at the edge, without a dark ring between it and the button.
      if (k == 1) {
        EXPECT_GT(above, 0);
      }
      // Past blur plus spread nothing may be left, not even a faint rest.
      if (k > reach) {
        EXPECT_EQ(above, 0);
      }
    }
    // Round ends: as far from the middle of the left end's half circle, the glow is as strong
    // straight out as on the diagonal. Pixel centres n - 0.5 out and m - 0.5 out and up lie within
    // 0.1 of the same distance.
    const int endX = button.left() + button.height() / 2;
    const int endY = button.top() + button.height() / 2;
    // For the pair 11 and 8, the straight point is sqrt(10.5^2 + 0.5^2) = 10.51 from the centre
    // and the diagonal one 7.5 * sqrt(2) = 10.61. With a radius of 15 that pair lies inside the
    // button, the other two outside it.
    for (const auto& [n, m] : {std::pair(11, 8), std::pair(21, 15), std::pair(28, 20)}) {
      SCOPED_TRACE(n);
      EXPECT_NEAR(alpha(endX - n, endY - 1), alpha(endX - m, endY - m), 2);
    }
    // Behind the middle of a wide button's text, no more than behind the icon at its end.
    EXPECT_LE(alpha(middle.x(), middle.y()), alpha(endX, middle.y()));
  }
}

// The glow takes no room: a header as tight as the button keeps it in place, and the glow still
// shows on the window around the header, beyond both ends of a wide button too.
TEST(AppIconButton, TheGlowKeepsTheButtonInPlaceAndShowsBeyondItsParent) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "icon and text" : "icon");
    QWidget window;
    window.resize(480, 120);
    // On a black, filled window any grey beside the button can only come from the glow.
    window.setAutoFillBackground(true);
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    auto* header = new QWidget(&window);
    auto* row = new QHBoxLayout(header);
    // Without margins the header is exactly as large as the button, so any room the glow took
    // would show up as a changed rectangle.
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* content = new AppIcon({AppIcons::close});
    if (wide) {
      content = new QWidget();
      content->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* line = new QHBoxLayout(content);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(new AppIcon({AppIcons::close}));
      line->addWidget(new QLabel(QStringLiteral("Load an effect mix to this fixture.")));
    }
    AppIconButton::Params params{content, {}, QMargins(5, 5, 5, 5), false};
    auto* button = new AppIconButton(params);
    row->addWidget(button);
    header->adjustSize();
    header->move(80, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Position and size with the glow off, the reference for the comparison below.
    const QRect still(button->mapTo(&window, QPoint(0, 0)), button->size());
    // Makes sure the two cases really differ in shape, otherwise the wide one would prove nothing.
    ASSERT_EQ(wide, still.width() > 3 * still.height());

    params.glow = true;
    button->setParams(params);
    // Run again so that a size hint grown by the glow would enlarge the header and move the
    // button.
    header->adjustSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->glowAnimation()->value() > 0.5; }, 10000));
    EXPECT_EQ(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()), still);
    for (const QPoint beside :
         {QPoint(still.left() - 6, still.center().y()), QPoint(still.right() + 6, still.center().y())}) {
      // Outside the header, a glow painted within the parent's bounds would be cut off and could
      // not reach this point.
      ASSERT_FALSE(QRect(header->pos(), header->size()).contains(beside));
      // Polled, as the strength of the glow changes while the animation runs.
      EXPECT_TRUE(QTest::qWaitFor([&] { return qGray(pixelAt(window, beside)) > 20; }, 10000)) << beside.x();
    }
  }
}

TEST(AppListTile, CursorIsTheGivenOneElseTheHandWhenTappable) {
  struct Row {
    const char* name;
    std::optional<Qt::CursorShape> cursor;
    bool tappable;
    Qt::CursorShape expected;
    // Whether the tile sets a cursor itself. An inert one must not, so that it shows whatever its
    // parent shows; without a parent that is the arrow.
    bool own;
  };
  const Row rows[] = {
      {"given, tappable", Qt::CrossCursor, true, Qt::CrossCursor, true},
      {"given, inert", Qt::IBeamCursor, false, Qt::IBeamCursor, true},
      {"tappable", std::nullopt, true, Qt::PointingHandCursor, true},
      {"inert", std::nullopt, false, Qt::ArrowCursor, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::function<void()> onTap;
    if (row.tappable) onTap = [] {};
    AppListTile tile({QStringLiteral("Title"), std::nullopt, onTap, row.cursor});
    EXPECT_EQ(tile.testAttribute(Qt::WA_SetCursor), row.own);
    EXPECT_EQ(tile.cursor().shape(), row.expected);
  }
}

TEST(AppListTile, TapAnywhereOnTheRowRunsTheCallback) {
  int taps = 0;
  AppListTile tile({QStringLiteral("Title"), QStringLiteral("Sub"), [&] { ++taps; }});
  tile.resize(200, 60);
  // One click close to the corner and one in the middle, so the whole row has to react and not
  // just its text.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(taps, 2);
}

TEST(AppListTile, ATapMayGiveTheRowNewParams) {
  QStringList tapped;
  AppListTile tile({QStringLiteral("First")});
  // Captured by copy, so the string lives inside the callback that is running when it is replaced.
  const QString first = QStringLiteral("first");
  tile.setParams({QStringLiteral("First"), std::nullopt, [&, first] {
                    tile.setParams({QStringLiteral("Second"), std::nullopt,
                                    [&] { tapped << QStringLiteral("second"); }});
                    // Read after setParams: the row has to keep the running callback alive until
                    // it returns, or this copy would be gone.
                    tapped << first;
                  }});
  tile.resize(200, 40);
  QTest::mouseClick(&tile, Qt::LeftButton);
  QTest::mouseClick(&tile, Qt::LeftButton);
  EXPECT_EQ(tapped, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(AppTextBox, SingleLineSubmitsOnEnterAndMultiLineBreaksTheLine) {
  QStringList submitted;
  AppTextBox single({.onSubmitted = [&](const QString& text) { submitted << text; }});
  QTest::keyClicks(single.field(), QStringLiteral("abc"));
  QTest::keyClick(single.field(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{QStringLiteral("abc")});

  AppTextBox multi(
      {.maxLines = 3, .maxLength = 5, .onSubmitted = [&](const QString& text) { submitted << text; }});
  QTest::keyClicks(multi.field(), QStringLiteral("ab"));
  QTest::keyClick(multi.field(), Qt::Key_Return);
  QTest::keyClicks(multi.field(), QStringLiteral("cdef"));
  // "ab" and the line break use 3 of the 5 characters, so c and d still fit while e and f are
  // dropped.
  EXPECT_EQ(multi.text(), QStringLiteral("ab\ncd"));
  // Still the one entry from the single-line box: Enter in the other box submitted nothing.
  EXPECT_EQ(submitted.size(), 1);
}

TEST(AppTextBox, TextSetFromCodeIsNoEditForEitherKindOfBox) {
  // One line and several lines are both tried, since each kind must tell text set from code apart
  // from typing.
  for (const int maxLines : {1, 3}) {
    SCOPED_TRACE(maxLines);
    QStringList changes;
    AppTextBox box({.maxLines = maxLines, .onChanged = [&](const QString& text) { changes << text; }});
    box.setText(QStringLiteral("loaded"));
    EXPECT_EQ(box.text(), QStringLiteral("loaded"));
    EXPECT_TRUE(changes.isEmpty()) << "loading a document must not mark an editor dirty";
    QTest::keyClicks(box.field(), QStringLiteral("!"));
    EXPECT_EQ(changes.size(), 1) << "a typed edit still is one";
  }
}

TEST(AppLinkButton, WithoutACallbackTheLinkIsInert) {
  int taps = 0;
  AppLinkButton live(QStringLiteral("Join our Discord"), [&] { ++taps; });
  AppLinkButton inert(QStringLiteral("Join our Discord"), nullptr);
  QTest::mouseClick(&live, Qt::LeftButton);
  QTest::mouseClick(&inert, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(live.cursor().shape(), Qt::PointingHandCursor);
  // Without a callback the hand must not appear either, as it would promise a reaction.
  EXPECT_NE(inert.cursor().shape(), Qt::PointingHandCursor);
}

TEST(AppProgressBar, WithoutAValueItRunsWhileShownAndAValueStopsIt) {
  QWidget window;
  auto* bar = new AppProgressBar(std::nullopt, &window);
  bar->resize(120, 8);
  window.resize(120, 8);
  EXPECT_FALSE(bar->value());
  EXPECT_FALSE(bar->sweeping()) << "nothing runs while hidden";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(bar->sweeping());
  // The running segment moves across the track.
  const QImage first = bar->grab().toImage();
  // Compares whole grabs until one differs from the first; a segment that stands still runs into
  // the time limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->grab().toImage() != first; }));

  bar->setValue(0.5);
  EXPECT_FALSE(bar->sweeping());
  EXPECT_EQ(bar->value(), 0.5);
  // At 0.5 the fill covers 60 of the 120 pixels, so x = 30 lies in the filled half and x = 90 on
  // the bare track.
  EXPECT_EQ(pixelAt(*bar, QPoint(30, 4)), AppMaterial::themeData().palette.color(QPalette::Highlight).rgba());
  EXPECT_EQ(pixelAt(*bar, QPoint(90, 4)), AppTheme::backgroundColorD1());
}

TEST(Controls, EnumerationValuesHaveTheirTextForm) {
  EXPECT_EQ(toString(AppButtonStyle::destructive), "AppButtonStyle.destructive");
  EXPECT_EQ(toString(CheckboxSize::mini), "CheckboxSize.mini");
  EXPECT_DOUBLE_EQ(scaleOf(CheckboxSize::mini), 0.5);
  EXPECT_DOUBLE_EQ(scaleOf(CheckboxSize::regular), 1.0);
}

}  // namespace
}  // namespace glowmere
