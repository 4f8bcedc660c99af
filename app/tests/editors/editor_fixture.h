#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "editors/editors_test_support.h"
#include "editors/plot_padding.h"

namespace glowmere::testing {

// An editor of 566 x 300 (a plot of 500 x 239 from (46, 20)) under a silent signal history,
// pointed at by plot coordinates.
class EditorFixture : public ::testing::Test {
 protected:
  static constexpr QSize kSize{566, 300};

  EditorFixture() : holder_(new QWidget, driven_.engine, driven_.seams()) {
    holdGlDriver();
    answerCurvesAtOnce(engine_);
    holder_.resize(kSize + QSize(20, 20));
    body_ = holder_.findChild<QWidget*>();
  }

  // Shows the editor in its window, with the engine's first samples in.
  void show(QWidget* editor) {
    editor_ = editor;
    editor->setFixedSize(kSize);
    editor->show();
    holder_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder_));
    QCoreApplication::processEvents();
  }

  static QPointF at(double t, double value) {
    const PlotPadding padding;
    return {padding.left + t * (kSize.width() - padding.left - padding.right),
            kSize.height() - padding.bottom - value * (kSize.height() - padding.top - padding.bottom)};
  }

  void hover(double t, double value) {
    sendMouse(editor_, QEvent::MouseMove, at(t, value), Qt::NoButton, Qt::NoButton);
  }
  void click(double t, double value) {
    hover(t, value);
    sendMouse(editor_, QEvent::MouseButtonPress, at(t, value), Qt::LeftButton, Qt::LeftButton);
    sendMouse(editor_, QEvent::MouseButtonRelease, at(t, value), Qt::LeftButton, Qt::NoButton);
  }
  // Hovers the start, presses, moves past the drag slop, moves to the end and releases.
  void drag(QPointF fromPlot, QPointF toPlot) {
    hover(fromPlot.x(), fromPlot.y());
    const QPointF from = at(fromPlot.x(), fromPlot.y());
    const QPointF to = at(toPlot.x(), toPlot.y());
    sendMouse(editor_, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(editor_, QEvent::MouseMove, from + QPointF(3, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(editor_, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(editor_, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  DrivenHistory driven_;
  ::testing::NiceMock<testing::MockCurvesEngine> engine_;
  SignalHistory holder_;
  QWidget* body_;
  QWidget* editor_ = nullptr;
};

}  // namespace glowmere::testing
