#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <string>

#include "frame/frame_test_support.h"
#include "frame/home.h"
#include "frame/onboarding_overlay.h"
#include "kit/navigation/app_rail.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_bar_strip.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_progress_ring.h"
#include "kit/widgets/frameless_scroll_area.h"
#include "kit/widgets/layout_faults.h"
#include "onboarding/onboarding_step.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/library/library.h"
#include "pages/library/library_list_page.h"
#include "pages/library/library_list_panel.h"
#include "pages/scene_editor/scene_editor.h"
#include "pages/scenes/scenes_page.h"
#include "pages/settings/settings.h"

namespace glowmere::testing {
namespace {

bool showsProgress(const QWidget* page) {
  const QList<AppProgressRing*> rings = page->findChildren<AppProgressRing*>();
  return std::any_of(rings.begin(), rings.end(),
                     [](const AppProgressRing* ring) { return ring->isVisible(); });
}

bool barsFollowTheirRange(const QScrollArea& scroller) {
  for (const QScrollBar* bar : {scroller.horizontalScrollBar(), scroller.verticalScrollBar()}) {
    if ((bar->maximum() > 0) != bar->isVisible()) return false;
  }
  return true;
}

// The name of a picture: what it shows, the window's size and the language.
QString shotName(const char* what, const QSize& size, const QLocale& locale) {
  return QStringLiteral("%1_%2x%3_%4")
      .arg(QString::fromUtf8(what))
      .arg(size.width())
      .arg(size.height())
      .arg(locale.name().left(2));
}

enum class Opened { nothing, firstLibraryEntry, scene };

// One page of the rail, reached through its destination and tab, with what it opens.
struct PageRow {
  const char* name;
  int destination;
  int tab;  // -1 on a page without tabs
  Opened opened;
};

const std::vector<PageRow> kPages{
    {"scene_editor", 0, -1, Opened::scene},
    {"effect_mix_editor", 1, 0, Opened::firstLibraryEntry},
    {"effect_editor", 1, 1, Opened::firstLibraryEntry},
    {"color_scheme_editor", 1, 2, Opened::firstLibraryEntry},
    {"settings_audio", 2, 0, Opened::nothing},
    {"settings_fixtures", 2, 1, Opened::nothing},
    {"settings_devices", 2, 2, Opened::nothing},
    {"settings_midi", 2, 3, Opened::nothing},
    {"settings_about", 2, 4, Opened::nothing},
};

const std::vector<QSize> kWindowSizes{QSize(500, 400), QSize(1280, 720)};

std::vector<std::pair<QLocale, QSize>> localesAndSizes() {
  std::vector<std::pair<QLocale, QSize>> pairs;
  for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::French)}) {
    for (const QSize& size : kWindowSizes) pairs.emplace_back(locale, size);
  }
  return pairs;
}

// Every page of the rail in the smallest window and a common one, in both languages, on a store
// with the starter library, two devices and a fixture mapped onto one of them.
class PageLayoutTest : public FrameTest {
 protected:
  void SetUp() override {
    qunsetenv("LUMEN_EMPTY_STORE");
    FrameTest::SetUp();
    qputenv("LUMEN_EMPTY_STORE", "1");
    if (HasFatalFailure()) return;
    storeOnboarding(true, std::nullopt);
    const auto inputs = settled(api().qxrootApiAudioAudioDeviceList());
    ASSERT_TRUE(inputs && !inputs->empty());
    ASSERT_TRUE(settled(api().qxrootApiAudioSetAudioDevice(inputs->front())));
    storeDevice(QStringLiteral("porch"), QStringLiteral("Porch strip"));
    storeDevice(QStringLiteral("eaves"), QStringLiteral("Eaves strip"));
    const auto devices = settled(api().qxrootApiFixtureDeviceFixtureDeviceAll());
    ASSERT_TRUE(devices && !devices->empty());
    engine::StripFixture strip = api().qxrootApiStripFixtureStripFixtureNewFromFixture(
        api().qxrootApiFixtureFixtureCreate(QStringLiteral("Front")));
    strip = api().qxrootApiStripFixtureStripFixtureAddDevice(strip, devices->front(), 0, 60, false);
    ASSERT_TRUE(settled(api().qxrootApiStripFixtureStripFixtureWrite(strip)));
    const auto schemes = settled(api().qxrootApiEffectColorEffectColorSchemeReadAll());
    ASSERT_TRUE(schemes && !schemes->empty());
    const auto scene = settled(api().qxrootApiSceneSceneCreate(QStringLiteral("Evening"), schemes->front()));
    ASSERT_TRUE(scene && settled(api().qxrootApiSceneSceneWrite(*scene)));
    sceneId_ = scene->id();
  }

  // Shows the row's page in the window and returns it once it has settled, none when it cannot.
  QWidget* showPage(const PageRow& row) {
    AppRail* rail = app()->home()->rail();
    if (!settled(rail->selectDestination(row.destination))) return nullptr;
    auto* scroller = rail->topPage()->findChild<QScrollArea*>(QStringLiteral("pageScroller"));
    if (!scroller) return nullptr;
    QWidget* page = scroller->widget();
    if (row.tab >= 0) {
      TabController* tabs = nullptr;
      AppTabBarView* view = nullptr;
      if (auto* settings = qobject_cast<Settings*>(page)) {
        tabs = settings->controller();
        view = settings->tabView();
      } else if (auto* library = qobject_cast<Library*>(page)) {
        tabs = library->controller();
        view = library->tabView();
      }
      if (!tabs) return nullptr;
      tabs->animateTo(row.tab);
      if (!QTest::qWaitFor([&] { return tabs->index() == row.tab && view->currentPage(); }, kWaitMs))
        return nullptr;
      // Below its tab bar, the tab's page scrolls on its own.
      scroller = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
      if (!scroller) return nullptr;
    }
    if (row.opened == Opened::firstLibraryEntry && !openFirstLibraryEntry(page)) return nullptr;
    if (row.opened == Opened::scene && !openScene(page)) return nullptr;
    return scroller;
  }

  bool openFirstLibraryEntry(QWidget* page) {
    LibraryListPage* list = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              for (auto* candidate : page->findChildren<LibraryListPage*>()) {
                if (candidate->isVisible() && !candidate->panel()->tiles().empty()) list = candidate;
              }
              return list != nullptr;
            },
            kWaitMs)) {
      return false;
    }
    QTest::mouseClick(list->panel()->tiles().front(), Qt::LeftButton);
    return QTest::qWaitFor([&] { return list->editorWidget() && list->editorWidget()->isVisible(); },
                           kWaitMs);
  }

  bool openScene(QWidget* page) {
    auto* scenes = qobject_cast<ScenesPage*>(page);
    if (!scenes) return false;
    if (!QTest::qWaitFor([&] { return scenes->controller().loaded(); }, kWaitMs)) return false;
    settled(scenes->controller().selectScene(sceneId_));
    return QTest::qWaitFor([&] { return scenes->sceneEditor() && scenes->sceneEditor()->isVisible(); },
                           kWaitMs);
  }

  // Resumes the stored tutorial `step` in a new window of `size` and answers its tutorial once the
  // step has begun, with the scene opened where `sceneOpen`; null, with the failure added, otherwise.
  OnboardingOverlay* beginStep(const char* step, bool sceneOpen, const QLocale& locale, QSize size) {
    storeOnboarding(false, QString::fromLatin1(step));
    App& root = makeApp(locale);
    root.resize(size);
    showReady();
    OnboardingOverlay* overlay = root.home()->overlay();
    if (!QTest::qWaitFor([&] { return overlay->buttons().size() == 2; }, kWaitMs)) {
      ADD_FAILURE() << "no resume question";
      return nullptr;
    }
    QTest::mouseClick(overlay->buttons().back(), Qt::LeftButton);  // Continue
    if (!QTest::qWaitFor([&] { return overlay->currentStep().has_value(); }, kWaitMs) ||
        onboardingStepName(*overlay->currentStep()) != QString::fromLatin1(step)) {
      ADD_FAILURE() << "the step did not begin";
      return nullptr;
    }
    if (!sceneOpen) return overlay;
    auto* scroller = [&]() -> QScrollArea* {
      if (!QTest::qWaitFor([&] { return root.home()->rail()->selectedIndex() == 0; }, kWaitMs))
        return nullptr;
      return root.home()->rail()->topPage()->findChild<QScrollArea*>(QStringLiteral("pageScroller"));
    }();
    if (!scroller || !openScene(scroller->widget())) {
      ADD_FAILURE() << "the scene did not open";
      return nullptr;
    }
    return overlay;
  }

  // Why the shown control of that name is not whole in view and clear of the tutorial's card in
  // `root`, or an empty text when it is; `control` is set to it.
  static QString hiddenPart(App& root, const OnboardingOverlay& overlay, const char* name,
                            QWidget*& control) {
    control = nullptr;
    for (QWidget* candidate : root.findChildren<QWidget*>(QString::fromLatin1(name))) {
      if (candidate->isVisible()) control = candidate;
    }
    if (!control || !overlay.card()) return QStringLiteral("no shown control");
    const QRect whole(control->mapTo(&root, QPoint(0, 0)), control->size());
    const QRect card(overlay.card()->mapTo(&root, QPoint(0, 0)), overlay.card()->size());
    const QRect shown = shownIn(control, &root);
    if (shown != whole) {
      return QStringLiteral("only %1,%2 %3x%4 of %5,%6 %7x%8 shown")
          .arg(shown.x())
          .arg(shown.y())
          .arg(shown.width())
          .arg(shown.height())
          .arg(whole.x())
          .arg(whole.y())
          .arg(whole.width())
          .arg(whole.height());
    }
    return whole.intersects(card) ? QStringLiteral("under the card") : QString();
  }

  std::int64_t sceneId_ = 0;
};

// A window held to less than its content needs squeezes the content's controls past their parents
// and over one another; the same content in a scroll area keeps them whole.
TEST(LayoutFaults, FindsASqueezedRowAndNothingWhenTheRowScrolls) {
  const auto buttonRow = [] {
    auto* row = new QWidget;
    auto* buttons = new QHBoxLayout(row);
    for (const char* text : {"Undo", "Save", "Close"}) {
      auto* button = new QPushButton(QString::fromUtf8(text));
      button->setMinimumWidth(150);
      buttons->addWidget(button);
    }
    return row;
  };
  for (bool scrolls : {false, true}) {
    SCOPED_TRACE(scrolls ? "in a scroll area" : "squeezed");
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(scrolls ? framelessScrollArea(buttonRow()) : buttonRow());
    window.setMinimumSize(200, 100);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = layoutFaults(&window);
    EXPECT_EQ(faults.isEmpty(), scrolls) << faults.join('\n').toStdString();
    if (!scrolls) {
      EXPECT_TRUE(faults.join('\n').contains(QStringLiteral("reaches past")));
      EXPECT_TRUE(faults.join('\n').contains(QStringLiteral("overlaps")));
    }
  }
}

TEST_F(PageLayoutTest, EveryPageKeepsItsControlsApartAndInReachAtEveryWindowSize) {
  for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::French)}) {
    for (const QSize& size : kWindowSizes) {
      App& root = makeApp(locale);
      root.resize(size);
      showReady();
      for (const PageRow& row : kPages) {
        const QString shot = shotName(row.name, size, locale);
        SCOPED_TRACE(shot.toStdString());
        auto* scroller = qobject_cast<QScrollArea*>(showPage(row));
        ASSERT_NE(scroller, nullptr);
        QWidget* page = scroller->widget();
        // The page has read what it shows once its progress rings are gone; the layout and the
        // scroll bars settle over a few turns of the event loop after that: each layout places
        // its children once its request is handled, and the scroll area sizes the page once the
        // page's new needs reach it, a turn later.
        QStringList faults;
        const auto settledPage = [&] {
          faults = layoutFaults(page);
          const QSize needs = page->minimumSizeHint();
          return faults.isEmpty() && !showsProgress(page) && layoutsSettled(page) &&
                 page->width() >= needs.width() && page->height() >= needs.height() &&
                 barsFollowTheirRange(*scroller);
        };
        // The checks below say what did not settle.
        static_cast<void>(QTest::qWaitFor(settledPage, kWaitMs));
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        EXPECT_FALSE(showsProgress(page));
        const QSize needed = page->minimumSizeHint();
        EXPECT_GE(page->width(), needed.width());
        EXPECT_GE(page->height(), needed.height());
        // Every page needs more room than the smallest window has: there it scrolls, or its tab
        // bar does.
        if (size == kWindowSizes.front()) {
          int range = scroller->horizontalScrollBar()->maximum() + scroller->verticalScrollBar()->maximum();
          if (auto* strip = root.findChild<TabBarStrip*>(); strip && strip->isVisible())
            range += strip->horizontalScrollBar()->maximum();
          EXPECT_GT(range, 0);
        }
        QDir().mkpath(QStringLiteral(FRAME_SCREENSHOT_DIR "/pages"));
        root.grab().save(QStringLiteral(FRAME_SCREENSHOT_DIR "/pages/") + shot + QStringLiteral(".png"));
      }
      dropApp();
    }
  }
}

// Each step that asks for a control, resumed in the smallest window and a common one: the card
// brings that control into view on its page, whole (no scroll area clips it, and it has the room
// its content needs) and clear of the card.
TEST_F(PageLayoutTest, EveryTutorialStepsControlIsInViewAndClearOfTheCardAtEveryWindowSize) {
  struct Row {
    const char* step;
    const char* control;
    bool sceneOpen;
    bool sceneHasFixture;
    // The scene step waits for the first scene: the stored one is deleted first.
    bool sceneGone = false;
  };
  const std::vector<Row> rows{
      {"audio", "inputDevice", false, false},
      {"fixtureDevice", "listAddButton", false, false},
      {"fixture", "listAddButton", false, false},
      {"addSceneFixture", "addSceneFixture", true, false},
      {"effectMix", "loadFixtureEffectMix", true, true},
      {"activateScene", "activateScene", true, false},
      {"scene", "addScene", false, false, true},
  };
  for (const Row& row : rows) {
    if (row.sceneHasFixture) {
      const auto fixtures = settled(api().qxrootApiFixtureFixtureAll());
      const auto scene = settled(api().qxrootApiSceneSceneRead(sceneId_));
      ASSERT_TRUE(fixtures && !fixtures->empty() && scene);
      const auto withFixture = settled(api().qxrootApiSceneSceneAddFixture(*scene, fixtures->front().id));
      ASSERT_TRUE(withFixture && settled(api().qxrootApiSceneSceneWrite(*withFixture)));
    }
    if (row.sceneGone) {
      const auto scene = settled(api().qxrootApiSceneSceneRead(sceneId_));
      ASSERT_TRUE(scene && settled(api().qxrootApiSceneSceneDelete(*scene)));
    }
    for (const auto& [locale, size] : localesAndSizes()) {
      const QString shot = shotName(row.step, size, locale);
      SCOPED_TRACE(shot.toStdString());
      OnboardingOverlay* overlay = beginStep(row.step, row.sceneOpen, locale, size);
      ASSERT_NE(overlay, nullptr);
      App& root = *app();
      QString hidden;
      QWidget* control = nullptr;
      // A glimpse between two layouts is not in view.
      const auto inView = [&] {
        hidden = hiddenPart(root, *overlay, row.control, control);
        return hidden.isEmpty() && layoutsSettled(&root);
      };
      ASSERT_TRUE(QTest::qWaitFor(inView, kWaitMs)) << hidden.toStdString();
      ASSERT_EQ(onboardingStepName(*overlay->currentStep()), QString::fromLatin1(row.step));
      // Nor is a control squeezed below what its content needs: its text or icon shows cut. Asked
      // once the page has settled, as the user sees it: asking a widget what it needs refreshes
      // the sizes its layouts keep.
      const QSize needs = control->minimumSizeHint();
      EXPECT_GE(control->width(), needs.width());
      EXPECT_GE(control->height(), needs.height());
      // Where the window is large enough for the whole page, the scene editor's title row (name,
      // Undo, Save) shows whole too.
      if (row.sceneOpen && size == kWindowSizes.back()) {
        auto* title = root.findChild<TitlePane*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(shownIn(title, &root), QRect(title->mapTo(&root, QPoint(0, 0)), title->size()));
      }
      QDir().mkpath(QStringLiteral(FRAME_SCREENSHOT_DIR "/tutorial"));
      root.grab().save(QStringLiteral(FRAME_SCREENSHOT_DIR "/tutorial/") + shot + QStringLiteral(".png"));
      dropApp();
    }
  }
}

// A step begun in a common window keeps its control in view, clear of the card, once the window is
// made the smallest: on a Settings tab and in the scene editor.
TEST_F(PageLayoutTest, ATutorialStepsControlStaysInViewWhenTheWindowIsMadeTheSmallest) {
  const std::vector<std::pair<const char*, const char*>> steps{{"fixture", "listAddButton"},
                                                               {"activateScene", "activateScene"}};
  for (const auto& [step, name] : steps) {
    SCOPED_TRACE(step);
    OnboardingOverlay* overlay =
        beginStep(step, std::string(step) == "activateScene", QLocale(QLocale::English), kWindowSizes.back());
    ASSERT_NE(overlay, nullptr);
    App& root = *app();
    QString hidden;
    QWidget* control = nullptr;
    const auto inView = [&] {
      hidden = hiddenPart(root, *overlay, name, control);
      return hidden.isEmpty() && layoutsSettled(&root);
    };
    ASSERT_TRUE(QTest::qWaitFor(inView, kWaitMs)) << hidden.toStdString();
    root.resize(kWindowSizes.front());
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.size() == kWindowSizes.front() && inView(); }, kWaitMs))
        << hidden.toStdString();
    dropApp();
  }
}

// The tutorial's card floats over the page in the bottom right corner at its fixed width, 20 from
// the edges of the rail's area, and the page keeps the area's whole height.
TEST_F(PageLayoutTest, TheTutorialCardFloatsOverThePageInTheBottomRightCorner) {
  storeOnboarding(false, std::nullopt);
  for (const QSize& size : kWindowSizes) {
    SCOPED_TRACE(size.width());
    App& root = makeApp();
    root.resize(size);
    showReady();
    OnboardingOverlay* overlay = root.home()->overlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->card() && overlay->card()->isVisible(); }, kWaitMs));
    AppRail* rail = root.home()->rail();
    auto* scroller = rail->topPage()->findChild<QScrollArea*>(QStringLiteral("pageScroller"));
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layoutsSettled(&root); }, kWaitMs));
    const QRect card(overlay->card()->mapTo(rail, QPoint(0, 0)), overlay->card()->size());
    EXPECT_EQ(card.width(), OnboardingOverlay::kCardWidth);
    EXPECT_EQ(card.right(), rail->width() - 20 - 1);
    EXPECT_EQ(card.bottom(), rail->height() - 20 - 1);
    EXPECT_EQ(scroller->mapTo(rail, QPoint(0, scroller->height())).y(), rail->height());
    dropApp();
  }
}

// In the smallest window the Settings page's tab bar is wider than its strip: whichever tab is made
// current, the last among them, the strip scrolls the bar until that tab shows whole.
TEST_F(PageLayoutTest, TheCurrentSettingsTabShowsWholeInTheSmallestWindow) {
  for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::French)}) {
    App& root = makeApp(locale);
    root.resize(kWindowSizes.front());
    showReady();
    AppRail* rail = root.home()->rail();
    ASSERT_TRUE(settled(rail->selectDestination(2)));
    auto* scroller = rail->topPage()->findChild<QScrollArea*>(QStringLiteral("pageScroller"));
    ASSERT_NE(scroller, nullptr);
    auto* settings = qobject_cast<Settings*>(scroller->widget());
    ASSERT_NE(settings, nullptr);
    auto* strip = settings->findChild<TabBarStrip*>();
    ASSERT_TRUE(strip && strip->bar());
    ASSERT_TRUE(QTest::qWaitFor([&] { return layoutsSettled(&root); }, kWaitMs));
    EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0) << "the bar fits: the rows test nothing";
    // Every tab once, then back to the first from the last.
    for (int tab : {4, 0, 3, 1, 2, 4}) {
      SCOPED_TRACE(locale.name().toStdString() + ", tab " + std::to_string(tab));
      settings->controller()->animateTo(tab);
      QRect shown;
      QRect whole;
      const auto tabWhole = [&] {
        const QRect inBar = strip->bar()->tabRect(tab);
        whole = QRect(strip->bar()->mapTo(strip->viewport(), inBar.topLeft()), inBar.size());
        shown = whole & strip->viewport()->rect();
        return settings->controller()->index() == tab && layoutsSettled(&root) && shown == whole;
      };
      EXPECT_TRUE(QTest::qWaitFor(tabWhole, kWaitMs))
          << "only " << shown.width() << " of the tab's " << whole.width() << " px show";
    }
    dropApp();
  }
}

}  // namespace
}  // namespace glowmere::testing
