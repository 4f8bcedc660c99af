#include "pages/library_editors/add_parameter_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bridge/stand_in_fixture.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere {
namespace {

using engine::EffectParameter;
using engine::EffectParameterType;
using testing::openDialog;

// The stand-in's colours, with the black colour held back until the test lets it through or
// refuses it.
class HeldColors : public engine::EffectColorApi {
 public:
  explicit HeldColors(engine::EffectColorApi& real) : real_(real) {}

  // The call is counted before it waits, so held and refused calls count too. The refusal is
  // checked after the gate, so a test can still decide it while the call is held. The exception is
  // kept in the task and reaches whoever awaits it, not the place of the call.
  QCoro::Task<engine::EffectColor> qxrootApiEffectColorEffectColorFromRgb(std::uint8_t red,
                                                                          std::uint8_t green,
                                                                          std::uint8_t blue) override {
    ++calls;
    if (gate) co_await gate->wait();
    if (refuse) throw std::runtime_error("no colour");
    co_return co_await real_.qxrootApiEffectColorEffectColorFromRgb(red, green, blue);
  }
  engine::EffectColorScheme qxrootApiEffectColorEffectColorSchemeCreate() override {
    return real_.qxrootApiEffectColorEffectColorSchemeCreate();
  }
  // The remaining calls go straight to the wrapped API. This one returns the real task instead of
  // being a coroutine, so no extra coroutine frame has to keep the scheme reference.
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeWrite(const engine::EffectColorScheme& s) override {
    return real_.qxrootApiEffectColorEffectColorSchemeWrite(s);
  }
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeDelete(const engine::EffectColorScheme& s) override {
    return real_.qxrootApiEffectColorEffectColorSchemeDelete(s);
  }
  engine::RgbColor qxrootApiEffectColorEffectColorSchemeGetColor(const engine::EffectColorScheme& s,
                                                                 const engine::ColorReference& r) override {
    return real_.qxrootApiEffectColorEffectColorSchemeGetColor(s, r);
  }
  QCoro::Task<std::vector<engine::EffectColorScheme>> qxrootApiEffectColorEffectColorSchemeReadAll()
      override {
    return real_.qxrootApiEffectColorEffectColorSchemeReadAll();
  }

  // Null means no waiting. The gate belongs to the test and has to stay alive until the held call
  // has gone through it.
  testing::Gate* gate = nullptr;
  bool refuse = false;
  int calls = 0;

 private:
  // Not owned; it must stay alive for as long as calls come through here.
  engine::EffectColorApi& real_;
};

class AddParameterDialogTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    // Created before the dialog, which is handed a reference to it.
    colors_ = std::make_unique<HeldColors>(api());
    // The language is fixed to English because buttons are looked up by their text.
    window_ = std::make_unique<AppLocalizationsScope>(new QWidget(), QLocale(QLocale::English));
    window_->resize(600, 400);
    window_->show();
    ASSERT_TRUE(testing::exposed(window_.get()));
    dialog_ = showAddParameterDialog(
        window_.get(), *colors_, [this](const EffectParameter& parameter) { added_.push_back(parameter); });
    // The dialog may not be open when the call above returns. Both it and the window have to be
    // exposed before clicks and keys are sent.
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
    ASSERT_TRUE(testing::exposed(openDialog()));
  }
  void TearDown() override {
    // Most tests have already closed the dialog, so it is rejected only if still open. Dialog and
    // window go before the engine shuts down, since the dialog works with that engine's colours.
    if (openDialog()) openDialog()->reject();
    window_.reset();
    testing::settle();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  void type(const QString& text) { QTest::keyClicks(dialog_->nameField()->field(), text); }
  // Picks the entry as the user does: opens the menu, then triggers the entry.
  void chooseKind(int index) {
    // The index is the entry's place in the menu: 1 palette, 2 integer, 3 float, 4 boolean.
    AppDropDown<EffectParameterType>* kinds = dialog_->kindField();
    QTest::mouseClick(kinds->button(), Qt::LeftButton, {}, kinds->button()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([kinds] { return kinds->isOpen(); }));
    QAction* action = kinds->menu()->actions().at(index);
    // Triggering an action from code does not close its menu, so the menu is hidden first;
    // otherwise it would stay open over the dialog.
    kinds->menu()->hide();
    action->trigger();
  }
  // Returns false when the wait times out. Add may finish only after a colour has been awaited, so
  // callers check this before they look at added_.
  bool closed() {
    return QTest::qWaitFor([] { return openDialog() == nullptr; });
  }

  std::unique_ptr<HeldColors> colors_;
  std::unique_ptr<AppLocalizationsScope> window_;
  // Not owned by the fixture, and to be used only while its dialog is open; a test that opens
  // another one stores the new pointer here.
  AddParameterDialog* dialog_ = nullptr;
  std::vector<EffectParameter> added_;
};

TEST_F(AddParameterDialogTest, AddNeedsAnyNameAndKeepsItAsTyped) {
  // With an empty name both ways in are shut: the button is disabled and Enter adds nothing.
  EXPECT_FALSE(dialog_->addButton()->isEnabled());
  // The field holds the dialog's focus; whether the window is active depends on the other tests.
  EXPECT_EQ(openDialog()->focusWidget(), dialog_->nameField()->field());
  testing::pressEnter(openDialog());
  EXPECT_TRUE(added_.empty());
  // One space is enough to enable Add, and it arrives as a one-space name, so the text is neither
  // trimmed nor rejected as blank.
  type(QStringLiteral(" "));
  EXPECT_TRUE(dialog_->addButton()->isEnabled());
  testing::pressEnter(openDialog());
  ASSERT_TRUE(closed());
  ASSERT_EQ(added_.size(), 1U);
  EXPECT_EQ(added_.front().name(), QStringLiteral(" "));
}

TEST_F(AddParameterDialogTest, DefaultKindIsABlackColour) {
  type(QStringLiteral("Tint"));
  QTest::mouseClick(dialog_->addButton(), Qt::LeftButton);
  ASSERT_TRUE(closed());
  ASSERT_EQ(added_.size(), 1U);
  const auto black = engine::testing::awaitTask(api().qxrootApiEffectColorEffectColorFromRgb(0, 0, 0));
  ASSERT_FALSE(black.failure);
  EXPECT_EQ(added_.front(), EffectParameter::color(QStringLiteral("Tint"), *black.value));
}

TEST_F(AddParameterDialogTest, EachKindHasItsDefaults) {
  struct Row {
    int entry;
    std::function<EffectParameter(const engine::EffectColor& black)> expected;
  };
  // Entry 0, the colour, is left to the test of the default kind. The others run from the same
  // name: entry 2 with P, for example, must give the integer parameter P with 0, 0, 100.
  const std::vector<Row> rows = {
      {1,
       [](const engine::EffectColor& black) {
         return EffectParameter::palette(QStringLiteral("P"), {black});
       }},
      {2,
       [](const engine::EffectColor&) { return EffectParameter::integer(QStringLiteral("P"), 0, 0, 100); }},
      {3,
       [](const engine::EffectColor&) {
         return EffectParameter::float_(QStringLiteral("P"), 0.0, 0.0, 100.0);
       }},
      {4, [](const engine::EffectColor&) { return EffectParameter::boolean(QStringLiteral("P"), false); }}};
  const auto black = engine::testing::awaitTask(api().qxrootApiEffectColorEffectColorFromRgb(0, 0, 0));
  ASSERT_FALSE(black.failure);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    // The first row uses the dialog opened by SetUp. Each Add closes its dialog, so every later
    // row opens one of its own, which also starts with an empty name.
    if (!openDialog()) {
      dialog_ = showAddParameterDialog(
          window_.get(), *colors_, [this](const EffectParameter& parameter) { added_.push_back(parameter); });
      ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
    }
    // Cleared for each row so that the size check below means exactly one parameter per Add.
    added_.clear();
    chooseKind(row.entry);
    type(QStringLiteral("P"));
    QTest::mouseClick(dialog_->addButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    ASSERT_EQ(added_.size(), 1U);
    EXPECT_EQ(added_.front(), row.expected(*black.value));
  }
}

// After a pick the focus rests on the drop-down: Enter there is the dialog's, not the list's.
TEST_F(AddParameterDialogTest, EnterOnTheChosenKindPressesAdd) {
  type(QStringLiteral("Steps"));
  chooseKind(2);
  AppDropDown<EffectParameterType>* kinds = dialog_->kindField();
  // chooseKind() hides the menu from code, so the focus is put on the drop-down explicitly and
  // does not depend on where the menu left it.
  kinds->button()->setFocus();
  ASSERT_EQ(openDialog()->focusWidget(), kinds->button());
  EXPECT_TRUE(testing::pressEnter(openDialog()));
  EXPECT_FALSE(kinds->isOpen());
  ASSERT_TRUE(closed());
  ASSERT_EQ(added_.size(), 1U);
  EXPECT_EQ(added_.front(), EffectParameter::integer(QStringLiteral("Steps"), 0, 0, 100));
}

TEST_F(AddParameterDialogTest, CancelAddsNothing) {
  // With a name typed, Add would be possible, so the empty result comes from Cancel and not from
  // the name rule.
  type(QStringLiteral("Speed"));
  QTest::mouseClick(testing::buttonLabelled(openDialog(), QStringLiteral("Cancel")), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_TRUE(added_.empty());
}

TEST_F(AddParameterDialogTest, AddRunsOnceWhileTheColourIsAwaited) {
  testing::Gate gate;
  colors_->gate = &gate;
  type(QStringLiteral("Tint"));
  QTest::mouseClick(dialog_->addButton(), Qt::LeftButton);
  // The colour is still held at the gate, so the first Add is under way. Enter is the other way to
  // add, and the count of 1 shows that it did not start a second request.
  EXPECT_FALSE(dialog_->addButton()->isEnabled());
  testing::pressEnter(openDialog());
  EXPECT_EQ(colors_->calls, 1);
  // Lets the held call continue; the dialog closes and delivers a single parameter.
  gate.open();
  ASSERT_TRUE(closed());
  EXPECT_EQ(added_.size(), 1U);
}

TEST_F(AddParameterDialogTest, AFailedColourLeavesTheDialogOpenAndAddUsable) {
  colors_->refuse = true;
  type(QStringLiteral("Tint"));
  QTest::mouseClick(dialog_->addButton(), Qt::LeftButton);
  // The dialog is not going to close here, so the end of the attempt is read from adding()
  // instead.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog_->adding(); }));
  EXPECT_NE(openDialog(), nullptr);
  EXPECT_TRUE(added_.empty());
  EXPECT_TRUE(dialog_->addButton()->isEnabled());
  // The second attempt reuses the name still in the field. One parameter at the end shows that the
  // failed attempt delivered nothing late.
  colors_->refuse = false;
  QTest::mouseClick(dialog_->addButton(), Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(added_.size(), 1U);
}

}  // namespace
}  // namespace glowmere
