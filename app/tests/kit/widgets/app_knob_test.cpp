/*
 * Checks a knob from its drag arithmetic up to the widget that turns mouse events into reported
 * values, and a wrapper that watches the pointer over its child. The drag rows run straight
 * against the model without a window, and colours are read from an image painted off screen. The
 * widget tests show their window first and then send events to it directly, so an effect can be
 * checked as soon as the call returns. In a drag the press comes first, because it sets the anchor
 * from which later moves are measured.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "kit/widgets/app_knob.h"
#include "kit/widgets/knob_model.h"
#include "kit/widgets/knob_painter.h"
#include "kit/widgets/outside_listener.h"

namespace glowmere {
namespace {

// One pointer step of a drag: a press, a move with or without Shift, or a release.
struct Step {
  enum Kind { down, move } kind;
  // Grows downwards, so a move to a smaller y than the anchor raises the value.
  double y;
  // Read for moves alone; a press hands on just its y.
  bool shift = false;
};

TEST(KnobModel, DragsInCoarseAndFineStepsAndReanchorsWhenShiftChanges) {
  struct Row {
    const char* name;
    // coarse and fine are the share of the range that 20 pixels cover: with 0.2 on 0 to 100, 20
    // pixels down take 50 to 50 - 0.2 * 100 = 30.
    double value, min, max, coarse, fine;
    std::vector<Step> steps;
    double expected;
    // Moves that returned a value; one that only re-anchors or leaves the value as it was does not
    // count.
    int reports;
  };
  // A change of Shift moves the anchor to the current pointer and value without a report. With
  // Shift pressed mid-drag, y 80 gives 0.6, 70 only re-anchors, and 50 adds 0.01 for 20 fine
  // pixels: 0.61 after 2 reports. At a limit the anchor stays at the press: from 0.9 at y 100, 75
  // would give 1.025 and is held at 1, while 90 gives 0.9 + 0.05 = 0.95.
  const Row rows[] = {
      {"20 px up, coarse", 0.5, 0, 1, 0.1, 0.01, {{Step::down, 100}, {Step::move, 80}}, 0.6, 1},
      {"20 px up, fine (entering fine mode anchors first)",
       0.5,
       0,
       1,
       0.1,
       0.01,
       {{Step::down, 100}, {Step::move, 100, true}, {Step::move, 80, true}},
       0.51,
       1},
      {"20 px down, mapping", 50, 0, 100, 0.2, 1, {{Step::down, 0}, {Step::move, 20}}, 30, 1},
      {"shift pressed mid-drag continues finely from there",
       0.5,
       0,
       1,
       0.1,
       0.01,
       {{Step::down, 100}, {Step::move, 80}, {Step::move, 70, true}, {Step::move, 50, true}},
       0.61,
       2},
      {"shift released mid-drag continues coarsely from there",
       0.5,
       0,
       1,
       0.1,
       0.01,
       {{Step::down, 100},
        {Step::move, 100, true},
        {Step::move, 80, true},
        {Step::move, 90},
        {Step::move, 70}},
       0.61,
       2},
      {"held at the top, no report while there",
       0.9,
       0,
       1,
       0.1,
       0.01,
       {{Step::down, 100}, {Step::move, 60}, {Step::move, 40}},
       1,
       1},
      {"the anchor stays while held at a limit",
       0.9,
       0,
       1,
       0.1,
       0.01,
       {{Step::down, 100}, {Step::move, 0}, {Step::move, 75}, {Step::move, 90}},
       0.95,
       2},
      {"clamped at the bottom", 0.1, 0, 1, 0.1, 0.01, {{Step::down, 0}, {Step::move, 100}}, 0, 1},
      {"an empty range neither moves nor divides by zero",
       3,
       3,
       3,
       0.1,
       0.01,
       {{Step::down, 0}, {Step::move, -40}, {Step::move, -60, true}},
       3,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KnobModel model(row.value, row.min, row.max, row.coarse, row.fine);
    int reports = 0;
    for (const Step& step : row.steps) {
      if (step.kind == Step::down) {
        model.pointerDown(step.y);
      } else if (const auto next = model.pointerMove(step.y, step.shift)) {
        ++reports;
        EXPECT_DOUBLE_EQ(*next, model.value());
      }
    }
    EXPECT_NEAR(model.value(), row.expected, 1e-9);
    EXPECT_EQ(reports, row.reports);
    // Also guards the empty range: 0 / 0 would be NaN, which fails both comparisons.
    EXPECT_GE(model.normalized(), 0);
    EXPECT_LE(model.normalized(), 1);
  }
}

TEST(KnobModel, ANewRangeTakesTheParentsValueAndANewValueAloneDoesNot) {
  KnobModel model(0.5, 0, 1, 0.1, 0.01);
  // The limits equal those from construction, so the passed 0.2 is ignored and the dragged value
  // survives a parent's rebuild.
  model.setRange(0.2, 0, 1);
  EXPECT_DOUBLE_EQ(model.value(), 0.5);
  // Here max differs, so the passed 40 is taken over and normalized becomes 40 / 100 = 0.4.
  model.setRange(40, 0, 100);
  EXPECT_DOUBLE_EQ(model.value(), 40);
  EXPECT_DOUBLE_EQ(model.normalized(), 0.4);
}

TEST(KnobPainter, ThemeColoursAndArcsAtTheEndsOfTheRange) {
  const KnobPainter themed = KnobPainter::themed(1);
  EXPECT_EQ(themed.trackColor.rgba(), 0xFF121212u);
  EXPECT_EQ(themed.gradientStart.rgba(), 0xFFBB86FCu);
  EXPECT_EQ(themed.gradientEnd.rgba(), 0xFF7306F9u);

  const auto render = [](double normalized) {
    QImage image(20, 20, QImage::Format_ARGB32);
    // Pixels the painter leaves alone keep alpha 0, which the check of the gap relies on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KnobPainter::themed(normalized).paint(painter, QRectF(0, 0, 20, 20));
    return image;
  };
  // The top of the dial lies on the value arc halfway along, the lower right at its end.
  const QImage empty = render(0);
  const QImage full = render(1);
  // QColor drops the alpha of a QRgb, so these comparisons look at colour alone and partly covered
  // edge pixels do not disturb them.
  EXPECT_EQ(QColor(empty.pixel(10, 1)).rgb(), QColor(0xFF121212).rgb());
  EXPECT_NE(QColor(full.pixel(10, 1)).rgb(), QColor(0xFF121212).rgb());
  EXPECT_NE(QColor(full.pixel(16, 16)).rgb(), QColor(0xFF121212).rgb());
  // The gap at the bottom stays empty.
  EXPECT_EQ(qAlpha(full.pixel(10, 18)), 0);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {}) {
  const QPointF global = target->mapToGlobal(QPointF(pos));
  // A move is caused by no button, so its own button is NoButton while `buttons` still tells which
  // are held. For a release, `buttons` is the state afterwards.
  QMouseEvent event(type, QPointF(pos), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, modifiers);
  QApplication::sendEvent(target, &event);
}

TEST(AppKnob, ADragReportsEachChangeAndPressAndReleaseReportNothing) {
  std::vector<double> reported;
  AppKnob knob({.value = 0.5,
                .min = 0,
                .max = 1,
                .onChanged = [&](double v) { reported.push_back(v); },
                .coarseStep = 0.1,
                .fineStep = 0.01,
                .caption = QStringLiteral("Start"),
                .formatValue = [](double v) { return QString::number(v, 'f', 2); }});
  knob.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&knob));
  QWidget* dial = knob.dial();
  sendMouse(dial, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  // From y 10 to -10 is 20 pixels up, 0.5 to 0.6. The next move only re-anchors for Shift, and the
  // one to -50 adds 0.01, which makes two reports for three moves.
  sendMouse(dial, QEvent::MouseMove, {10, -10}, Qt::LeftButton);
  sendMouse(dial, QEvent::MouseMove, {10, -30}, Qt::LeftButton, Qt::ShiftModifier);
  sendMouse(dial, QEvent::MouseMove, {10, -50}, Qt::LeftButton, Qt::ShiftModifier);
  sendMouse(dial, QEvent::MouseButtonRelease, {10, -50}, Qt::NoButton);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NEAR(reported[0], 0.6, 1e-9);
  EXPECT_NEAR(reported[1], 0.61, 1e-9);
  EXPECT_NEAR(knob.painter().normalized, 0.61, 1e-9);
  QStringList texts;
  for (const QLabel* label : knob.findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Start"), QStringLiteral("0.61")}));

  // After the release the anchor must be gone: a move with no button held may not turn the knob.
  sendMouse(dial, QEvent::MouseMove, {10, -80}, Qt::NoButton);
  EXPECT_EQ(reported.size(), 2u);
}

// The mapping rows make their knobs first and give them their captions when they show a device.
TEST(AppKnob, ACaptionGivenAfterwardsStandsAboveTheDialAndGoesWhenTakenAway) {
  const auto lights = [](double v) { return QString::number(static_cast<int>(v)); };
  AppKnob knob({.max = 60, .onChanged = {}, .formatValue = lights});
  knob.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&knob));
  const auto shownCaption = [&knob]() -> QLabel* {
    for (QLabel* label : knob.findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == QStringLiteral("Start")) return label;
    }
    return nullptr;
  };
  EXPECT_EQ(shownCaption(), nullptr);

  knob.setParams({.max = 60, .onChanged = {}, .caption = QStringLiteral("Start"), .formatValue = lights});
  // Compares the caption's bottom edge with the dial's top, both in the knob's coordinates. It
  // answers false while there is no caption, so it can be polled.
  const auto captionAboveDial = [&] {
    const QLabel* caption = shownCaption();
    return caption && caption->mapTo(&knob, QPoint(0, caption->height())).y() <=
                          knob.dial()->mapTo(&knob, QPoint(0, 0)).y();
  };
  // Polled because Qt lays out a changed widget on a later pass of the event loop.
  EXPECT_TRUE(QTest::qWaitFor(captionAboveDial));

  // Checked without waiting, so the caption has to be out of sight when setParams returns.
  knob.setParams({.max = 60, .onChanged = {}, .formatValue = lights});
  EXPECT_EQ(shownCaption(), nullptr);
}

TEST(OutsideListener, AButtonInsideTakesItsClickWhileTheListenerSeesDownAndUp) {
  std::vector<QString> seen;
  int clicks = 0;
  auto* button = new QPushButton(QStringLiteral("Go"));
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  OutsideListener listener({.onPointerDown = [&](const OutsidePointerEvent&) { seen.push_back("down"); },
                            .onPointerMove = [&](const OutsidePointerEvent&) { seen.push_back("move"); },
                            .onPointerUp = [&](const OutsidePointerEvent&) { seen.push_back("up"); },
                            .onPointerCancel = [&](const OutsidePointerEvent&) { seen.push_back("cancel"); }},
                           button);
  listener.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&listener));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(seen, (std::vector<QString>{"down", "up"}));

  seen.clear();
  sendMouse(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  // Outside the listener's area the drag is still followed.
  sendMouse(button, QEvent::MouseMove, {500, 500}, Qt::LeftButton);
  // Hiding in the middle of a press ends the gesture with a cancel in place of the up that can no
  // longer come.
  listener.hide();
  EXPECT_EQ(seen, (std::vector<QString>{"down", "move", "cancel"}));
}

}  // namespace
}  // namespace glowmere
