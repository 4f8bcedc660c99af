/*
 * Tests the tutorial card that floats over the pages: which step it shows, what moves it on, where
 * it is placed and what gets stored. Most tests mount the overlay on a small rail of their own,
 * shape the engine's store or the shared edited scene, and then let a poll run by moving a manual
 * clock. The last test uses the whole root instead, to follow the steps into the store and through
 * a restart. Polls do not come by themselves, so a change in the store shows only after poll(),
 * while a change of the edited scene is awaited directly.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <chrono>

#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "frame/onboarding_overlay.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_rail.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/settings_request.h"
#include "pages/scenes/edited_scene.h"

namespace glowmere::testing {
namespace {

using std::chrono::milliseconds;

// The tutorial over a rail of plain pages (Scenes, Library, Settings) on the stand-in, with the
// tutorial's callbacks recorded; the test moves the poll's clock and shapes the stored world.
class OnboardingOverlayTest : public FrameTest {
 protected:
  void TearDown() override {
    // The widgets go first, so the overlay is no longer there to react when the base class clears
    // the shared values and shuts the engine down.
    scope_.reset();
    FrameTest::TearDown();
  }

  // `settingsPage` builds the Settings destination's page; the window is `size` large.
  OnboardingOverlay& mount(
      std::optional<bool> dismissed, std::optional<QString> stage,
      const std::function<QWidget*()>& settingsPage = [] { return new QWidget; },
      QSize size = QSize(900, 600)) {
    const auto page = [] { return new QWidget; };
    const auto icon = [] { return new QWidget; };
    // The two callbacks only record: dismissals are counted and step names are kept in order.
    // Nothing is written to the store by them, so a test sees exactly what the overlay asked for.
    overlay_ = new OnboardingOverlay(
        {dismissed, stage, [this] { ++dismissCalls_; }, [this](const QString& name) { saved_ << name; }},
        {api(), api(), api(), api(), [this] { return clock_.timer(); }});
    // Ignores the localizations it is given, so the rail's labels are the same fixed words in any
    // language.
    const auto label = [](const char* text) {
      return [text](const AppLocalizations&) { return QString::fromLatin1(text); };
    };
    // The order sets the indexes the tests compare with: Scenes is 0, Library 1 and Settings 2.
    // Library has no name, unlike the two destinations the tutorial leads to.
    rail_ = new AppRail({{{QStringLiteral("scenes"), icon, label("Scenes"), page},
                          {std::nullopt, icon, label("Library"), page},
                          {QStringLiteral("settings"), icon, label("Settings"), settingsPage}},
                         82,
                         overlay_});
    // As the home does: the page ends above the card where the card asks for room.
    QObject::connect(overlay_, &OnboardingOverlay::roomChanged, rail_, &AppRail::setPageBottomInset);
    navigation_ = new AppNavigation(rail_);
    scope_ = std::make_unique<AppLocalizationsScope>(navigation_, QLocale(QLocale::English));
    // Sized before it is shown, so the first placing of the card already happens in the size under
    // test.
    scope_->resize(size);
    scope_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(scope_.get()));
    return *overlay_;
  }

  // Lets one poll run to its end.
  void poll() {
    // A refresh still running may have read the store before the test's last change. It is allowed
    // to end first, so that the tick below starts a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay_->refreshing(); }, kWaitMs));
    clock_.advanceTo(clock_.now() + OnboardingOverlay::kPollInterval);
    // The tick starts the refresh and this waits for its end, so the caller can check the step at
    // once. After the tutorial has ended nothing refreshes and both waits return immediately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay_->refreshing(); }, kWaitMs));
  }
  bool waitForStep(OnboardingStep step) {
    // Waiting for the refresh as well means that the next press or poll begins from rest and not
    // in the middle of an update.
    return QTest::qWaitFor([&] { return overlay_->currentStep() == step && !overlay_->refreshing(); },
                           kWaitMs);
  }
  void press(int button) {
    // Keeps the index below within range. A failure leaves this helper but not the test that
    // called it.
    ASSERT_GT(overlay_->buttons().size(), static_cast<std::size_t>(button));
    QTest::mouseClick(overlay_->buttons()[button], Qt::LeftButton);
  }
  QString buttonText(int button = 0) { return overlay_->buttons().at(button)->text(); }
  bool buttonEnabled(int button = 0) { return overlay_->buttons().at(button)->isEnabled(); }

  // Returns the id of the stored scene, or 0 when it could not be created.
  std::int64_t storeScene(const QString& name) {
    const auto scene =
        settled(api().qxrootApiSceneSceneCreate(name, api().qxrootApiEffectColorEffectColorSchemeCreate()));
    if (!scene) return 0;
    settled(api().qxrootApiSceneSceneWrite(*scene));
    return scene->id();
  }
  // A failed call leaves no value, and value() then throws, which ends the test with a failure
  // instead of going on with an empty scene.
  engine::Scene readScene(std::int64_t id) { return settled(api().qxrootApiSceneSceneRead(id)).value(); }
  // Hands back the changed scene. Callers write it themselves where it has to be stored, or pass
  // it on as an unsaved edit.
  engine::Scene withFixture(const engine::Scene& scene, const QString& fixtureId) {
    return settled(api().qxrootApiSceneSceneAddFixture(scene, fixtureId)).value();
  }
  engine::Scene withMix(const engine::Scene& scene, const QString& fixtureId) {
    return settled(api().qxrootApiSceneSceneUpdateFixtureEffectMix(scene, fixtureId,
                                                                   api().qxrootApiEffectMixEffectMixCreate()))
        .value();
  }
  // Returns the id under which withFixture() and withMix() refer to the fixture.
  QString storeFixture(const QString& name) {
    const engine::Fixture fixture = api().qxrootApiFixtureFixtureCreate(name);
    settled(api().qxrootApiFixtureFixtureWrite(fixture));
    return fixture.id;
  }
  void activate(std::int64_t id) { settled(api().qxrootApiSceneSceneActivateById(id)); }
  // Takes the first input of the simulated world, which is "Studio Input" unless a test supplies
  // another world.
  void chooseAudioInput() {
    const auto devices =
        settled(api().qxrootApiAudioAudioDeviceList()).value_or(std::vector<engine::AudioConfig>{});
    ASSERT_FALSE(devices.empty());
    settled(api().qxrootApiAudioSetAudioDevice(devices.front()));
  }

  // The three plain pointers are valid from mount() until `scope_` is reset; `scope_` is the one
  // that owns the widgets.
  OnboardingOverlay* overlay_ = nullptr;
  AppRail* rail_ = nullptr;
  AppNavigation* navigation_ = nullptr;
  std::unique_ptr<AppLocalizationsScope> scope_;
  // Grows over several mounts in one test, so a test that mounts twice clears it in between.
  QStringList saved_;
  int dismissCalls_ = 0;
};

TEST_F(OnboardingOverlayTest, AFreshStartWithEverythingPresentBeginsAtWelcomeAndMovesOnOneStepPerPoll) {
  // Everything the tutorial asks for is made before it starts: input, device, fixture, and an
  // active scene with a fixture and an effect mix. Any step that still appears therefore does so
  // because steps are not jumped over.
  chooseAudioInput();
  storeDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
  const QString fixture = storeFixture(QStringLiteral("Strip"));
  // From the inside out: the stored scene is read back, gets the fixture, then a mix for that
  // fixture. The result is written below, since polls read the store.
  engine::Scene scene =
      withMix(withFixture(readScene(storeScene(QStringLiteral("Intro"))), fixture), fixture);
  settled(api().qxrootApiSceneSceneWrite(scene));
  activate(scene.id());

  OnboardingOverlay& overlay = mount(false, std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
  EXPECT_EQ(saved_, QStringList{"welcome"});
  EXPECT_EQ(overlay.title(), "Welcome to Glowmere");
  EXPECT_EQ(currentOnboardingStep.value(), OnboardingStep::welcome);
  EXPECT_EQ(overlay.card()->width(), OnboardingOverlay::kCardWidth);
  // QRect::right() is the last pixel inside, hence the extra 1: in an overlay 900 wide the card's
  // last column is 879, which leaves 20 free.
  EXPECT_EQ(overlay.card()->geometry().right(), overlay.width() - 20 - 1);
  EXPECT_EQ(overlay.card()->geometry().bottom(), overlay.height() - 20 - 1);

  struct Row {
    OnboardingStep step;
    const char* name;
    QString body;
    SettingsTab tab;
  };
  const std::vector<Row> rows{
      {OnboardingStep::audio, "audio", "Great! Next let's add a fixture device.", SettingsTab::audio},
      {OnboardingStep::fixtureDevice, "fixtureDevice", "Great! Next let's add a fixture.",
       SettingsTab::devices},
      {OnboardingStep::fixture, "fixture", "Great! Next let's create a scene.", SettingsTab::fixtures},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared before each press, so a request left over from the previous step cannot satisfy the
    // check below.
    settingsRequest.setValue(std::nullopt);
    press(0);
    ASSERT_TRUE(waitForStep(row.step));
    EXPECT_EQ(saved_.last(), row.name);
    EXPECT_EQ(overlay.body(), row.body);
    EXPECT_EQ(buttonText(), "Next");
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(settingsRequest.value(), SettingsRequest{row.tab});
    // The navigation may finish after the step has changed, so the selected page is awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rail_->selectedIndex() == 2; }, kWaitMs));
  }
  press(0);
  ASSERT_TRUE(waitForStep(OnboardingStep::scene));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rail_->selectedIndex() == 0; }, kWaitMs));
  // The button already reads "Finish" on the scene step but stays disabled until the last step is
  // reached.
  EXPECT_EQ(buttonText(), "Finish");
  EXPECT_FALSE(buttonEnabled());
  // One poll per step although all conditions hold from the start. The scene has its fixture
  // already, so the step that asks for one is passed over and effectMix follows directly.
  for (const OnboardingStep step :
       {OnboardingStep::effectMix, OnboardingStep::activateScene, OnboardingStep::enjoy}) {
    SCOPED_TRACE(onboardingStepName(step).toStdString());
    poll();
    EXPECT_EQ(overlay.currentStep(), step);
  }
  // Each step is saved once and in order; addSceneFixture is missing because it was not shown.
  EXPECT_EQ(saved_, (QStringList{"welcome", "audio", "fixtureDevice", "fixture", "scene", "effectMix",
                                 "activateScene", "enjoy"}));
  EXPECT_TRUE(buttonEnabled());
  press(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.finished(); }, kWaitMs));
  EXPECT_EQ(dismissCalls_, 1);
  EXPECT_EQ(overlay.card(), nullptr);
  EXPECT_EQ(currentOnboardingStep.value(), std::nullopt);
  // A finished tutorial must also stop its poll, not just remove the card.
  EXPECT_FALSE(overlay.polling());
}

TEST_F(OnboardingOverlayTest, TheFixtureStepsNextWaitsForAFixtureWhileTheEarlierStepsCanBeSkipped) {
  // Nothing is stored here, so the audio and device steps find their conditions unmet and can
  // still be left.
  OnboardingOverlay& overlay = mount(false, std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
  press(0);
  ASSERT_TRUE(waitForStep(OnboardingStep::audio));
  press(0);
  ASSERT_TRUE(waitForStep(OnboardingStep::fixtureDevice));
  EXPECT_EQ(overlay.body(),
            "A fixture device is a physical light device, like a light strip or array. Use the + "
            "button to add your first fixture device. If you skip this step you can come back to it "
            "later.");
  EXPECT_EQ(buttonText(), "Skip");
  press(0);
  ASSERT_TRUE(waitForStep(OnboardingStep::fixture));
  // Makes sure that the disabled button is the result of a poll that found no fixture, not just
  // the card's first state.
  poll();
  EXPECT_EQ(buttonText(), "Next");
  EXPECT_FALSE(buttonEnabled());
  // The store alone does not change the card; the poll after it does.
  storeFixture(QStringLiteral("Strip"));
  poll();
  EXPECT_TRUE(buttonEnabled());
  EXPECT_EQ(overlay.body(), "Great! Next let's create a scene.");
}

TEST_F(OnboardingOverlayTest,
       TheFollowedSceneIsTheEditedOneWithItsUnsavedEditsAndAnotherActiveSceneDoesNotCount) {
  storeOnboarding(false, QStringLiteral("scene"));
  OnboardingOverlay& overlay = mount(false, QStringLiteral("scene"));
  ASSERT_EQ(overlay.pendingStep(), OnboardingStep::scene);
  // Button 0 of the resume question dismisses and button 1 continues.
  press(1);  // Continue
  ASSERT_TRUE(waitForStep(OnboardingStep::scene));
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::scene) << "no scene yet";

  const QString fixture = storeFixture(QStringLiteral("Strip"));
  const std::int64_t intro = storeScene(QStringLiteral("Intro"));
  // The stored scene has no fixture yet, so the tutorial stops at the step that asks for one.
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::addSceneFixture);

  // Edits in the editor, not saved: they count at once.
  const engine::Scene edited = withFixture(readScene(intro), fixture);
  // The clock is not moved here, so the step can only advance because the overlay follows the
  // edited scene itself. The stored scene still has no fixture.
  editedScene.setValue(edited);
  ASSERT_TRUE(waitForStep(OnboardingStep::effectMix));
  // Built on the edited scene and not on the stored one, which would lose the unsaved fixture.
  editedScene.setValue(withMix(edited, fixture));
  ASSERT_TRUE(waitForStep(OnboardingStep::activateScene));

  const std::int64_t other = storeScene(QStringLiteral("Other"));
  // An active scene exists now, but it is not the one being followed, so the poll must leave the
  // step as it is.
  activate(other);
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::activateScene);
  activate(intro);
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::enjoy);
}

TEST_F(OnboardingOverlayTest, WithNothingOpenTheLastFollowedSceneStaysWhileItExistsElseTheNewestIsFollowed) {
  storeOnboarding(false, QStringLiteral("addSceneFixture"));
  OnboardingOverlay& overlay = mount(false, QStringLiteral("addSceneFixture"));
  press(1);
  ASSERT_TRUE(waitForStep(OnboardingStep::addSceneFixture));
  const QString fixture = storeFixture(QStringLiteral("Strip"));
  const std::int64_t first = storeScene(QStringLiteral("First"));
  // Opening the scene and polling once makes it the followed one; closing it afterwards must not
  // change that.
  editedScene.setValue(readScene(first));
  poll();
  editedScene.setValue(std::nullopt);
  poll();
  // A newer scene does not take over while the followed one exists.
  const std::int64_t newer = storeScene(QStringLiteral("Newer"));
  // The newer scene gets a fixture so that the two can be told apart: following it would move the
  // step on to effectMix, while staying at addSceneFixture shows that the first scene is still
  // followed.
  settled(api().qxrootApiSceneSceneWrite(withFixture(readScene(newer), fixture)));
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::addSceneFixture);
  // With the followed scene gone, the newest one takes over, and its fixture lets the step
  // advance.
  settled(api().qxrootApiSceneSceneDelete(readScene(first)));
  poll();
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::effectMix);
}

// A Settings page of `size` (the rail scrolls it in a smaller window) with the fixture step's
// control at `place`.
std::function<QWidget*()> pageWithStepControl(QSize size, QRect place) {
  // Captured by value because the rail calls the builder later, when the arguments are gone.
  return [size, place] {
    auto* page = new QWidget;
    // The minimum size is what makes the page larger than a small window, so that it has to
    // scroll.
    page->setMinimumSize(size);
    auto* control = new QPushButton(QStringLiteral("+"), page);
    // The tests find the control in the window by this name.
    control->setObjectName(QStringLiteral("listAddButton"));
    // The page has no layout, so the control stays where it is put until a test moves it.
    control->setGeometry(place);
    return page;
  };
}

// The card floats in the bottom right corner over the page; where it would cover the step's
// control it takes another corner, and only where every corner would does the page end above it,
// with the control scrolled into the part left. The card's end gives the page its whole height back.
TEST_F(OnboardingOverlayTest, TheCardLeavesTheStepsControlInViewByMovingOrMakingRoomOnlyWhereItMust) {
  // `room` also means the bottom right corner, but with the page shortened to end above the card.
  enum class Expected { bottomRight, topRight, room };
  struct Row {
    const char* name;
    QSize window;
    QSize page;
    QRect control;  // in the page
    Expected card;
  };
  const std::vector<Row> rows{
      {"below the window, beside the card", QSize(500, 400), QSize(418, 900), QRect(10, 800, 40, 30),
       Expected::bottomRight},
      {"under the bottom right corner", QSize(900, 600), QSize(0, 0), QRect(700, 480, 40, 30),
       Expected::topRight},
      {"under every corner", QSize(500, 400), QSize(418, 400), QRect(159, 140, 100, 100), Expected::room},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnboardingOverlay& overlay =
        mount(false, QStringLiteral("fixture"), pageWithStepControl(row.page, row.control), row.window);
    press(1);  // Continue
    ASSERT_TRUE(waitForStep(OnboardingStep::fixture));
    QWidget* window = scope_.get();
    // True once the control is wholly visible and the card does not touch it. Both rectangles are
    // mapped to the window because the two widgets have different parents. The control is looked
    // up on each try, since the page may not be built yet.
    const auto clear = [&] {
      auto* control = window->findChild<QPushButton*>(QStringLiteral("listAddButton"));
      if (!control || !control->isVisible() || !overlay.card()) return false;
      const QRect whole(control->mapTo(window, QPoint(0, 0)), control->size());
      const QRect card(overlay.card()->mapTo(window, QPoint(0, 0)), overlay.card()->size());
      return shownIn(control, window) == whole && !whole.intersects(card);
    };
    ASSERT_TRUE(QTest::qWaitFor(clear, kWaitMs));
    // Every corner covers the middle row's control: the card is higher than its gap to the edge.
    ASSERT_GT(overlay.card()->height(), 140);
    const QRect card = overlay.card()->geometry();
    EXPECT_EQ(card.width(), OnboardingOverlay::kCardWidth);
    EXPECT_EQ(card.right(), overlay.width() - 20 - 1);
    // Compares two truths, so it works both ways: the top edge must be at 20 in the row that
    // expects the top corner and must not be there in the others.
    EXPECT_EQ(card.top() == 20, row.card == Expected::topRight);
    EXPECT_EQ(card.bottom() == overlay.height() - 20 - 1, row.card != Expected::topRight);
    // A card 160 high, for example, asks for 200; a card that covers nothing asks for 0.
    EXPECT_EQ(overlay.room(), row.card == Expected::room ? card.height() + 40 : 0);
    // The overlay only announces the room; the connection made in mount() passes it on to the
    // rail.
    EXPECT_EQ(rail_->pageBottomInset(), overlay.room());
    // Ending the tutorial must take the inset back as well, or the page would stay short with no
    // card below it.
    QTest::mouseClick(overlay.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.finished(); }, kWaitMs));
    EXPECT_EQ(overlay.room(), 0);
    EXPECT_EQ(rail_->pageBottomInset(), 0);
    // Assigning a new scope would destroy the old one only after the new tree is built, so it is
    // removed before the next row mounts.
    scope_.reset();
  }
}

// The fixture step's first card, built before the poll finds the fixture, says how to add one and is
// higher than the control's gap to every corner: the page ends above it. Once a fixture exists the
// card says so in one line and leaves the control uncovered in its own corner: it floats there again
// and the page gets its whole height back.
TEST_F(OnboardingOverlayTest, ACardThatShrankFloatsAgainWhereItLeavesTheStepsControlUncovered) {
  // In a page 400 high this leaves 140 above the control and 160 below it. With its 20 of distance
  // to the edge, a card fits under the control up to a height of 140.
  const QRect place(159, 140, 100, 100);
  OnboardingOverlay& overlay =
      mount(false, QStringLiteral("fixture"), pageWithStepControl(QSize(418, 400), place), QSize(500, 400));
  press(1);  // Continue
  ASSERT_TRUE(waitForStep(OnboardingStep::fixture));
  poll();
  ASSERT_GT(overlay.card()->height(), place.top()) << "the card covers the control in every corner";
  // Shows that the page really was shortened first, so that the return to 0 below is a change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.room() > 0; }, kWaitMs));

  storeFixture(QStringLiteral("Strip"));
  poll();
  ASSERT_EQ(overlay.body(), "Great! Next let's create a scene.");
  // bottom() is 239, so the limit is 400 - 20 - 239 - 1 = 140 in a window 400 high. A card of
  // exactly 140 begins at 240, the first row below the control.
  ASSERT_LE(overlay.card()->height(), overlay.height() - 20 - place.bottom() - 1)
      << "the short card covers the control in its corner";
  QWidget* window = scope_.get();
  auto* control = window->findChild<QPushButton*>(QStringLiteral("listAddButton"));
  ASSERT_NE(control, nullptr);
  // Room of 0 alone is not enough: the page may not have been laid out to its new height yet, and
  // the old positions could pass by chance.
  const auto floatsClear = [&] {
    const QRect whole(control->mapTo(window, QPoint(0, 0)), control->size());
    const QRect card(overlay.card()->mapTo(window, QPoint(0, 0)), overlay.card()->size());
    return overlay.room() == 0 && layoutsSettled(window) && shownIn(control, window) == whole &&
           !whole.intersects(card);
  };
  // EXPECT and not ASSERT, so the position checks below still run and tell where the card ended
  // up.
  EXPECT_TRUE(QTest::qWaitFor(floatsClear, kWaitMs)) << "room " << overlay.room();
  const QRect card = overlay.card()->geometry();
  EXPECT_EQ(card.width(), OnboardingOverlay::kCardWidth);
  EXPECT_EQ(card.right(), overlay.width() - 20 - 1);
  EXPECT_EQ(card.bottom(), overlay.height() - 20 - 1);
  EXPECT_EQ(rail_->pageBottomInset(), 0);
}

// A step begun in a large window keeps its control in view when the window is made the smallest,
// and when the page's content moves the control to its far end.
TEST_F(OnboardingOverlayTest, TheStepsControlStaysInViewAndUncoveredWhenTheLayoutChanges) {
  OnboardingOverlay& overlay =
      mount(false, QStringLiteral("fixture"), pageWithStepControl(QSize(418, 900), QRect(10, 600, 40, 30)),
            QSize(1280, 720));
  press(1);  // Continue
  ASSERT_TRUE(waitForStep(OnboardingStep::fixture));
  QWidget* window = scope_.get();
  auto* control = window->findChild<QPushButton*>(QStringLiteral("listAddButton"));
  ASSERT_NE(control, nullptr);
  // Holds the reason the last try failed, for the failure message; it is empty when the control is
  // visible and uncovered.
  QString hidden;
  const auto inViewAndUncovered = [&] {
    const QRect whole(control->mapTo(window, QPoint(0, 0)), control->size());
    const QRect card(overlay.card()->mapTo(window, QPoint(0, 0)), overlay.card()->size());
    hidden = shownIn(control, window) != whole ? QStringLiteral("cut")
             : whole.intersects(card)          ? QStringLiteral("under the card")
                                               : QString();
    // qWaitFor() tries its condition before it handles any event, so right after a change the old
    // geometry could still look right. A settled layout is required for that reason.
    return hidden.isEmpty() && layoutsSettled(window);
  };
  ASSERT_TRUE(QTest::qWaitFor(inViewAndUncovered, kWaitMs)) << hidden.toStdString();
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The changes add up: the control is moved while the window is still at its smallest. At (370,
  // 860) its 40x30 end at 410 and 890, just inside the page of 418x900.
  const std::vector<Change> changes{
      {"the window made the smallest", [&] { window->resize(500, 400); }},
      {"the control moved to the page's end", [&] { control->move(370, 860); }},
      {"the control moved back to the page's start", [&] { control->move(10, 10); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    EXPECT_TRUE(QTest::qWaitFor(inViewAndUncovered, kWaitMs)) << hidden.toStdString();
  }
}

TEST_F(OnboardingOverlayTest, AResumeQuestionContinuesOnTheStoredStepsPageOrEndsTheTutorial) {
  OnboardingOverlay& overlay = mount(false, QStringLiteral("addSceneFixture"));
  ASSERT_EQ(overlay.pendingStep(), OnboardingStep::addSceneFixture);
  EXPECT_EQ(overlay.title(), "Continue Tutorial");
  ASSERT_EQ(overlay.buttons().size(), 2U);
  EXPECT_EQ(buttonText(0), "Dismiss");
  EXPECT_EQ(buttonText(1), "Continue");
  // While the question is open the stored step is merely pending, and the poll starts when it is
  // answered with Continue.
  EXPECT_FALSE(overlay.polling());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rail_->selectedIndex() == 0; }, kWaitMs));
  press(2 - 1);
  ASSERT_TRUE(waitForStep(OnboardingStep::addSceneFixture));
  EXPECT_TRUE(overlay.polling());
  // Continuing saves the step again, although it is the one that was stored.
  EXPECT_EQ(saved_, QStringList{"addSceneFixture"});
  EXPECT_EQ(rail_->selectedIndex(), 0);
  scope_.reset();

  // The first half has left a saved step behind; without this the check for an empty list at the
  // end would fail.
  saved_.clear();
  OnboardingOverlay& again = mount(false, QStringLiteral("addSceneFixture"));
  press(0);  // Dismiss
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.finished(); }, kWaitMs));
  // The first half continued and dismissed nothing, so the single call comes from this press.
  EXPECT_EQ(dismissCalls_, 1);
  EXPECT_TRUE(saved_.isEmpty());
  EXPECT_FALSE(again.polling());
}

TEST_F(OnboardingOverlayTest, AnUnknownStoredStepStartsFreshAndADismissedOrUnreadTutorialShowsNothing) {
  // No step has this name, so there is nothing to resume and the tutorial opens without the
  // question.
  OnboardingOverlay& unknown = mount(false, QStringLiteral("lighting"));
  EXPECT_EQ(unknown.pendingStep(), std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
  scope_.reset();

  // The empty value stands for a state not read yet. Both cases are given a valid step, to show
  // that the step alone does not bring up the card.
  for (const std::optional<bool> dismissed : {std::optional<bool>(true), std::optional<bool>()}) {
    OnboardingOverlay& overlay = mount(dismissed, QStringLiteral("audio"));
    EXPECT_EQ(overlay.card(), nullptr);
    EXPECT_FALSE(overlay.polling());
    scope_.reset();
  }
  // The stored state read at last: the tutorial starts.
  OnboardingOverlay& late = mount(std::nullopt, std::nullopt);
  // The overlay is already mounted and gets its state afterwards, which must have the same effect
  // as having it from the start.
  late.setStoredState(false, std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
}

TEST_F(OnboardingOverlayTest, AGuardRefusingTheNavigationKeepsTheStepCurrentAndStored) {
  OnboardingOverlay& overlay = mount(false, std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
  int asked = 0;
  // Answers every request with a refusal and counts how often it was asked.
  navigation_->state().navigationGuard = [&asked]() -> QCoro::Task<std::optional<bool>> {
    ++asked;
    co_return false;
  };
  press(0);
  // Once the guard has been asked the navigation was really attempted, so an unchanged page below
  // is the work of the refusal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, kWaitMs));
  // The step advances and is saved without regard to the outcome of the navigation; the rail alone
  // stays where it was.
  EXPECT_EQ(overlay.currentStep(), OnboardingStep::audio);
  EXPECT_EQ(saved_.last(), "audio");
  EXPECT_EQ(rail_->selectedIndex(), 0);
  EXPECT_EQ(settingsRequest.value(), SettingsRequest{SettingsTab::audio}) << "the request waits for the page";
}

TEST_F(OnboardingOverlayTest, ClosingAtAnyStepEndsTheTutorial) {
  OnboardingOverlay& overlay = mount(false, std::nullopt);
  ASSERT_TRUE(waitForStep(OnboardingStep::welcome));
  QTest::mouseClick(overlay.closeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.finished(); }, kWaitMs));
  EXPECT_EQ(dismissCalls_, 1);
  EXPECT_EQ(overlay.card(), nullptr);
  // A further tick must not bring a step back after the tutorial has ended.
  poll();
  EXPECT_EQ(overlay.currentStep(), std::nullopt);
}

// The root stores what the tutorial reaches: a saved step keeps the dismissed flag, dismissing
// clears the step; a restart after that shows nothing.
TEST_F(OnboardingOverlayTest, TheRootStoresEveryStepAndTheDismissal) {
  // Uses the root from the base class and not mount(), so the overlay's callbacks lead to the real
  // store. The store starts empty, which makes the tutorial begin at welcome.
  makeApp();
  showReady();
  OnboardingOverlay* overlay = app()->home()->overlay();
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->currentStep() == OnboardingStep::welcome; }, kWaitMs));
  // The step is on screen before its write has ended, so the store is asked repeatedly until it
  // has the name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedOnboarding().step == "welcome"; }, kWaitMs));
  EXPECT_FALSE(storedOnboarding().dismissed);
  QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedOnboarding().dismissed; }, kWaitMs));
  EXPECT_EQ(storedOnboarding().step, std::nullopt);
  // The engine and its store outlive the root, so the next root finds what this one wrote.
  dropApp();

  makeApp();
  showReady();
  // Before the state is read there is no card in any case. Waiting for it makes the missing card a
  // result of the stored dismissal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->onboardingState().has_value(); }, kWaitMs));
  EXPECT_EQ(app()->home()->overlay()->card(), nullptr);
}

}  // namespace
}  // namespace glowmere::testing
