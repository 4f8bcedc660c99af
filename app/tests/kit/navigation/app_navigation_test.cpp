/*
 * Drives the navigation widgets with real clicks and keys and checks which page ends up on show. A
 * click on a rail destination or a guarded tab first asks the guard held in the navigation state;
 * a no or a failure leaves everything in place, while yes, no answer or no guard lets the switch
 * happen. The rail also keeps a stack of pages above its first route, and the tests follow its top
 * page, signals and keyboard focus. Tab bar and tab view meet through a shared controller, which
 * code can move without asking the guard.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_navigation_state.h"
#include "kit/navigation/app_rail.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/default_tab_controller.h"
#include "kit/navigation/tab_controller.h"

namespace glowmere {
namespace {

// A guard answering `answer` and counting how often it was asked.
struct CountingGuard {
  // Three states: yes, no and none. None is an answer of its own, which the navigation takes as
  // yes.
  std::optional<bool> answer;
  int asked = 0;

  // The guard captures this object by pointer, so the object must outlive each call of it. The
  // answer is read at call time, which lets a test change it between two clicks.
  AppNavigationState::NavigationGuard make() {
    return [this]() -> QCoro::Task<std::optional<bool>> {
      ++asked;
      co_return answer;
    };
  }
};

TEST(AppNavigationState, AnswersFromTheGuardWithNoneTakenAsYes) {
  struct Row {
    const char* name;
    bool guarded;
    std::optional<bool> answer;
    bool expected;
  };
  const Row rows[] = {
      {"no guard", false, std::nullopt, true},
      {"yes", true, true, true},
      {"no", true, false, false},
      {"none", true, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppNavigationState state;
    CountingGuard guard{row.answer};
    if (row.guarded) state.navigationGuard = guard.make();
    // waitFor runs an event loop until the task is done, so the answer is there when it returns.
    EXPECT_EQ(QCoro::waitFor(state.requestNavigation()), row.expected);
    EXPECT_EQ(guard.asked, row.guarded ? 1 : 0);
  }
}

TEST(AppNavigationState, AFailingGuardFailsTheRequest) {
  AppNavigationState state;
  state.navigationGuard = []() -> QCoro::Task<std::optional<bool>> {
    throw std::runtime_error("question failed");
    // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
    // would leave the call itself and not travel through the awaited task.
    co_return true;
  };
  bool failed = false;
  // waitFor never returns from a failed task, so the failure is caught inside one.
  QCoro::waitFor([&]() -> QCoro::Task<> {
    try {
      co_await state.requestNavigation();
    } catch (const std::runtime_error&) {
      failed = true;
    }
  }());
  EXPECT_TRUE(failed);
}

TEST(AppNavigation, LookupFindsTheNearestHolderAndFailsWithoutOne) {
  auto* inner = new QLabel;
  // Two holders are nested around the label, so a lookup that went on to the outermost one would
  // give the outer state.
  AppNavigation outer(new AppNavigation(inner));
  EXPECT_NE(&AppNavigation::of(inner), &outer.state());
  QLabel orphan;
  EXPECT_THROW(AppNavigation::of(&orphan), std::logic_error);
}

// Shows a rail with three destinations in a real window, starting at index 0. Tests act through
// the rail and read back its index and the page beside it.
class RailTest : public ::testing::Test {
 protected:
  RailTest() {
    std::vector<AppRailItem> items;
    for (const char* id : {"scenes", "library", "settings"}) {
      // "library" gets no id, so it can be chosen by index but not by id.
      items.push_back({id == std::string("library") ? std::nullopt : std::optional<QString>(id),
                       [] { return new QLabel(QStringLiteral("*")); },
                       [id](const AppLocalizations&) { return QString::fromLatin1(id); },
                       [id] {
                         auto* page = new QLabel(QString::fromLatin1(id));
                         // The object name is what shownPage searches for.
                         page->setObjectName(QString::fromLatin1(id));
                         return page;
                       }});
    }
    rail_ = new AppRail({std::move(items), 82, nullptr});
    navigation_ = std::make_unique<AppNavigation>(rail_);
    navigation_->resize(600, 400);
    navigation_->show();
    // An ASSERT cannot stand here, because it returns from the function and a constructor does not
    // allow that.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(navigation_.get()));
  }

  void clickDestination(int index) {
    // Searched anew for each click and only below the top page, so the first route must be on top.
    // The index relies on the destinations being created in rail order.
    const auto destinations = rail_->topPage()->findChildren<QWidget*>(QStringLiteral("railDestination"));
    // A failure here leaves only this helper; the calling test goes on without a click having been
    // made.
    ASSERT_LT(index, destinations.size());
    QTest::mouseClick(destinations[index], Qt::LeftButton);
  }

  // The page of the first route: the destination's page beside the rail column.
  QString shownPage() const {
    // The first id found wins, so a "scenes" page left behind after a switch would be reported in
    // place of the new one.
    for (const char* id : {"scenes", "library", "settings"}) {
      if (rail_->topPage()->findChild<QLabel*>(QString::fromLatin1(id))) return QString::fromLatin1(id);
    }
    return {};
  }

  // Takes a reference because the installed guard points back at the caller's object; a copy made
  // here would be gone by the first click.
  void guardWith(CountingGuard& guard) { navigation_->state().navigationGuard = guard.make(); }

  std::unique_ptr<AppNavigation> navigation_;
  AppRail* rail_ = nullptr;
};

TEST_F(RailTest, AClickSwitchesOnlyWhenTheGuardDoesNotSayNo) {
  struct Row {
    const char* name;
    bool guarded;
    std::optional<bool> answer;
    int expectedIndex;
  };
  const Row rows[] = {
      {"no guard", false, std::nullopt, 2},
      {"guard says no", true, false, 0},
      {"guard says none", true, std::nullopt, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Goes back to the start before the guard is installed, so that the reset is neither refused
    // nor counted.
    QCoro::waitFor(rail_->selectDestination(0));
    CountingGuard guard{row.answer};
    if (row.guarded) guardWith(guard);
    clickDestination(2);
    EXPECT_EQ(rail_->selectedIndex(), row.expectedIndex);
    EXPECT_EQ(shownPage(), row.expectedIndex == 2 ? "settings" : "scenes");
    EXPECT_EQ(guard.asked, row.guarded ? 1 : 0);
    // The guard object ends with this iteration, so the state must let go of it before the next
    // reset asks for navigation.
    navigation_->state().navigationGuard = nullptr;
  }
}

TEST_F(RailTest, AFailingGuardKeepsTheRailWhereItIs) {
  navigation_->state().navigationGuard = []() -> QCoro::Task<std::optional<bool>> {
    throw std::runtime_error("question failed");
    co_return true;
  };
  clickDestination(1);
  EXPECT_EQ(rail_->selectedIndex(), 0);
  EXPECT_EQ(shownPage(), "scenes");
}

TEST_F(RailTest, TheCurrentOrAnUnknownDestinationAsksNothingAndChangesNothing) {
  // The guard would say no, but the count is what matters: it must not even be asked.
  CountingGuard guard{false};
  guardWith(guard);
  clickDestination(0);
  QCoro::waitFor(rail_->selectDestinationById(QStringLiteral("scenes")));
  // No destination carries this id, so the request ends without a guard call or a switch.
  QCoro::waitFor(rail_->selectDestinationById(QStringLiteral("library")));
  EXPECT_EQ(guard.asked, 0);
  EXPECT_EQ(rail_->selectedIndex(), 0);

  // The guard already installed now says yes, so the next request, for a known destination that is
  // not current, goes through.
  guard.answer = true;
  QCoro::waitFor(rail_->selectDestinationById(QStringLiteral("settings")));
  EXPECT_EQ(rail_->selectedIndex(), 2);
  EXPECT_EQ(&AppRail::of(rail_->topPage()), rail_);
}

TEST_F(RailTest, ChoosingADestinationRemovesPagesPushedAboveTheFirst) {
  rail_->pushPage(new QLabel(QStringLiteral("details")));
  rail_->pushPage(new QLabel(QStringLiteral("more details")));
  // Two pushed pages and the first route.
  ASSERT_EQ(rail_->pageCount(), 3);
  QCoro::waitFor(rail_->selectDestination(1));
  EXPECT_EQ(rail_->pageCount(), 1);
  EXPECT_EQ(shownPage(), "library");
}

TEST_F(RailTest, APushedPageIsPoppedBackAndObserversFollowTheRouteOnTop) {
  std::vector<QWidget*> tops;
  QObject::connect(rail_, &AppRail::topPageChanged, [&tops](QWidget* page) { tops.push_back(page); });
  QWidget* first = rail_->topPage();
  auto* about = new QLabel(QStringLiteral("about"));
  rail_->pushPage(about);
  EXPECT_EQ(rail_->topPage(), about);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(first->isVisible()) << "covered";

  rail_->popPage();
  EXPECT_EQ(rail_->topPage(), first);
  EXPECT_TRUE(first->isVisible()) << "uncovered";
  rail_->popPage();
  EXPECT_EQ(rail_->pageCount(), 1) << "the first route is never popped";
  // Two signals for three calls: the second pop had nothing to remove and so reported nothing.
  EXPECT_EQ(tops, (std::vector<QWidget*>{about, first}));
}

TEST_F(RailTest, KeyboardFocusGoesRoundInsideTheRouteOnTop) {
  // A field of the window outside the rail's page stack, which focus moves must not reach.
  auto* outside = new QLineEdit;
  navigation_->layout()->addWidget(outside);
  auto* page = new QWidget;
  auto* fields = new QVBoxLayout(page);
  auto* name = new QLineEdit;
  auto* notes = new QLineEdit;
  auto* save = new QPushButton(QStringLiteral("Save"));
  // The default focus policy of a button can depend on the platform, so it is set here to make the
  // button a Tab stop everywhere.
  save->setFocusPolicy(Qt::StrongFocus);
  fields->addWidget(name);
  fields->addWidget(notes);
  fields->addWidget(save);
  rail_->pushPage(page);
  // A hidden field could not take the focus anyway, so it must be on show for the test to mean
  // something.
  outside->show();
  QWidget* window = navigation_.get();
  name->setFocus();
  // The focus widget of the window is used, not that of the application, so the check does not
  // depend on the window being the active one.
  ASSERT_EQ(window->focusWidget(), name);

  struct Move {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* expected;
  };
  // Each move starts where the one before it ended: name, notes, save, name, save, name. The order
  // of the rows therefore matters.
  const std::vector<Move> moves = {
      {"tab", Qt::Key_Tab, Qt::NoModifier, notes},
      {"tab", Qt::Key_Tab, Qt::NoModifier, save},
      {"tab past the last stop", Qt::Key_Tab, Qt::NoModifier, name},
      {"back tab past the first stop", Qt::Key_Backtab, Qt::ShiftModifier, save},
      {"arrow key on a button", Qt::Key_Right, Qt::NoModifier, name},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    QTest::keyClick(window->focusWidget(), move.key, move.modifiers);
    EXPECT_EQ(window->focusWidget(), move.expected);
  }
}

TEST_F(RailTest, PushingAndPoppingKeepTheFocusInThePageOnTop) {
  auto* outside = new QLineEdit;
  navigation_->layout()->addWidget(outside);
  outside->show();
  auto* form = new QWidget;
  auto* name = new QLineEdit(form);
  auto* details = new QWidget;
  auto* notes = new QLineEdit(details);
  rail_->pushPage(form);
  name->setFocus();
  ASSERT_EQ(navigation_->focusWidget(), name);

  rail_->pushPage(details);
  EXPECT_TRUE(details->isAncestorOf(navigation_->focusWidget())) << "the covering page takes the focus";
  // Moves the focus on purpose inside the covering page, so that the pop has to bring back the
  // field remembered for the page below.
  notes->setFocus();
  rail_->popPage();
  EXPECT_EQ(navigation_->focusWidget(), name) << "back where it was in the uncovered page";
}

// Puts a tab bar above a tab view, both below one DefaultTabController, and counts the pages
// built.
class TabBarTest : public ::testing::Test {
 protected:
  // With a null controller, bar and view follow the one of defaults_. Both are created before
  // defaults_ exists, so they can find it only once the content has been placed below it.
  void build(bool guardNavigation, TabController* controller) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    bar_ = new AppTabBar({{QStringLiteral("Effects"), QStringLiteral("Mixes"), QStringLiteral("Schemes")},
                          controller,
                          guardNavigation});
    std::vector<std::function<QWidget*()>> builders;
    for (int i = 0; i < 3; ++i) {
      // The index is captured by value, since the builder runs long after the loop has ended; the
      // label text then tells which page is shown.
      builders.push_back([this, i] {
        ++built_;
        return new QLabel(QString::number(i));
      });
    }
    view_ = new AppTabBarView({{}, std::move(builders), controller});
    layout->addWidget(bar_);
    layout->addWidget(view_);
    defaults_ = new DefaultTabController(3, content);
    navigation_ = std::make_unique<AppNavigation>(defaults_);
    navigation_->resize(500, 300);
    navigation_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation_.get()));
  }

  void clickTab(int index) { QTest::mouseClick(bar_, Qt::LeftButton, {}, bar_->tabRect(index).center()); }

  QString shownPage() const {
    // Null when there is no page or it is no label, which gives an empty string.
    auto* label = qobject_cast<QLabel*>(view_->currentPage());
    return label ? label->text() : QString();
  }

  std::unique_ptr<AppNavigation> navigation_;
  DefaultTabController* defaults_ = nullptr;
  AppTabBar* bar_ = nullptr;
  AppTabBarView* view_ = nullptr;
  int built_ = 0;
};

TEST_F(TabBarTest, AGuardedBarAsksEvenForTheCurrentTabAndStaysOnNo) {
  build(true, nullptr);
  CountingGuard guard{false};
  navigation_->state().navigationGuard = guard.make();
  // Tab 1 is refused, so tab 0 is still current when it is clicked next; that click is asked about
  // as well, which makes two.
  clickTab(1);
  clickTab(0);
  EXPECT_EQ(guard.asked, 2);
  EXPECT_EQ(defaults_->controller()->index(), 0);
  EXPECT_EQ(shownPage(), "0");

  guard.answer = std::nullopt;
  clickTab(2);
  EXPECT_EQ(defaults_->controller()->index(), 2);
  EXPECT_EQ(shownPage(), "2");
}

TEST_F(TabBarTest, AnUnguardedBarSwitchesAtOnceAndOnlyTheCurrentPageIsBuilt) {
  build(false, nullptr);
  // Says no, so a switch proves that the bar did not ask.
  CountingGuard guard{false};
  navigation_->state().navigationGuard = guard.make();
  // Taken after the set-up, so that pages built while the window first appeared do not count.
  const int builtBefore = built_;
  clickTab(1);
  EXPECT_EQ(guard.asked, 0);
  EXPECT_EQ(shownPage(), "1");
  EXPECT_EQ(built_, builtBefore + 1);
  // Pages released with deleteLater stay children until this event is delivered; sending it now
  // keeps an old page out of the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(TabBarTest, BothControlsFollowACodeChangeAndAReplacedController) {
  build(true, nullptr);
  CountingGuard guard{false};
  navigation_->state().navigationGuard = guard.make();
  // A change made by code goes straight to the controller, so even a guarded bar asks nothing.
  defaults_->controller()->animateTo(2);
  EXPECT_EQ(shownPage(), "2");
  EXPECT_EQ(guard.asked, 0);

  TabController replacement(3, 1);
  bar_->setController(&replacement);
  view_->setController(&replacement);
  EXPECT_EQ(shownPage(), "1");
  // The old controller still works but must no longer move the view, which stays on the page of
  // the new one.
  defaults_->controller()->animateTo(0);
  EXPECT_EQ(shownPage(), "1");
  replacement.animateTo(2);
  EXPECT_EQ(shownPage(), "2");
  EXPECT_EQ(bar_->controller(), &replacement);
}

}  // namespace
}  // namespace glowmere
