#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "bridge/api/transform.h"
#include "bridge/stand_in_fixture.h"
#include "editors/editors_test_support.h"
#include "editors/signal_history.h"
#include "kit/widgets/app_drop_down.h"

namespace glowmere::testing {

// Picks the drop-down's entry at `index` as the user does: opens the menu and triggers the entry.
template <typename T>
void choose(AppDropDown<T>* dropDown, int index) {
  QTest::mouseClick(dropDown->button(), Qt::LeftButton, {}, dropDown->button()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([dropDown] { return dropDown->isOpen(); }));
  QAction* action = dropDown->menu()->actions().at(index);
  dropDown->menu()->hide();
  action->trigger();
}

// The effect-mix panes on the engine stand-in, inside a window under a silent signal history.
class EffectMixTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    holdGlDriver();
    body_ = new QWidget;
    new QVBoxLayout(body_);
    history_ = std::make_unique<SignalHistory>(body_, driven_.engine, driven_.seams());
    history_->resize(900, 700);
  }
  void TearDown() override {
    history_.reset();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // Places a pane in the window and shows it.
  void show(QWidget* widget) {
    body_->layout()->addWidget(widget);
    history_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history_.get()));
    QCoreApplication::processEvents();
  }

  engine::LayerTransform newTransform(const engine::CurveParameters& parameters) {
    auto created = engine::testing::awaitTask(api().qxrootApiTransformLayerTransformCreate(parameters));
    EXPECT_FALSE(created.failure);
    return *created.value;
  }

  DrivenHistory driven_;
  std::unique_ptr<SignalHistory> history_;
  QWidget* body_ = nullptr;
};

}  // namespace glowmere::testing
