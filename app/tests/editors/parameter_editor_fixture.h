/*
 * Sets up what a test of a parameter editor needs: a running engine, a window to show the editor
 * in and a list that collect()'s callback fills. The window lives strictly inside the engine's
 * lifetime.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include <memory>
#include <vector>

#include "bridge/api/effect_parameter.h"
#include "bridge/stand_in_fixture.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere::testing {

// Parameter editors in a window on the engine stand-in, their reports collected.
class ParameterEditorTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 600);
  }
  void TearDown() override {
    // The window goes first and takes its editors with it, while the engine, controller_ and
    // reports_ still exist. The shutdown check is not fatal, so the base class is torn down even
    // when it fails.
    window_.reset();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  engine::EffectColorScheme scheme() { return api().qxrootApiEffectColorEffectColorSchemeCreate(); }
  auto collect() {
    return [this](const engine::EffectParameter& parameter) { reports_.push_back(parameter); };
  }
  void show(QWidget* editor) {
    // From here the window owns the editor and deletes it in TearDown().
    editor->setParent(window_.get());
    editor->setGeometry(10, 10, 380, 580);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Types `text` into a field and moves the focus away from it.
  static void enterAndLeave(AppTextBox* box, const QString& text) {
    box->setText(text);
    // Sent straight to the inner field and handled before the call returns, so neither real focus
    // nor an active window is needed.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box->field(), &out);
  }

  std::unique_ptr<QWidget> window_;
  ToolPanelController controller_;
  std::vector<engine::EffectParameter> reports_;
};

}  // namespace glowmere::testing
