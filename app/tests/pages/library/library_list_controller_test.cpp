/*
 * Checks how the list controller orders rows and keeps its entries and selection consistent when
 * store calls overlap, fail or are refused. An in-memory store stands behind it: the fixture wraps
 * that store's coroutines in a rules object and hands the controller a guard that answers from a
 * flag. A test seeds the stored records, starts a controller task, and may hold that task at a
 * gate while a second one overtakes it. Opening the gate then delivers the late answer. Gates are
 * borrowed from the test's stack, so a held task has to finish before its test returns.
 */
#include "pages/library/library_list_controller.h"

#include <gtest/gtest.h>

#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere {
namespace {

using engine::testing::awaitVoid;
using testing::Gate;

// A record of the fake store: its id, its name and what else it holds.
struct Item {
  QString id;
  QString name;
  int content = 0;
  // Compares id, name and content together, so one expectation on an item also catches a lost or
  // mixed-up field.
  bool operator==(const Item&) const = default;
};

// A store in memory whose list and read calls the test can hold at a gate or make fail.
class FakeStore {
 public:
  std::vector<Item> stored;
  // Not owned. An entry stays after a read, so every read of that id goes through its gate.
  std::map<QString, Gate*> heldReads;
  std::set<QString> failingReads;
  // Not owned, and good for one list call only: that call clears it.
  Gate* heldList = nullptr;
  // Starts above the ids the tests seed by hand, so a created record can't collide with one of
  // them.
  int nextId = 100;

  // The callbacks capture this store by pointer, so it must outlive each controller built from
  // them. Entry and record are the same type here, which makes the conversions plain copies.
  LibraryListRules<Item, Item> rules(bool sorted = true) {
    LibraryListRules<Item, Item> rules{
        .list = [this] { return list(); },
        .read = [this](const QString& id) { return read(id); },
        .recordOf = {},
        .create =
            [this] {
              // Only builds the item; it reaches `stored` through a later write. The content 7
              // lets a test tell a created record from a seeded one.
              return Item{QString::number(nextId++), QStringLiteral("new"), 7};
            },
        .write = [this](const Item& item) { return write(item); },
        .remove = [this](const Item& item) { return remove(item.id); },
        .entryId = [](const Item& item) { return item.id; },
        .entryName = [](const Item& item) { return item.name; },
        .recordId = [](const Item& item) { return item.id; },
        .entryOf = [](const Item& item) { return item; },
        .withName =
            [](const Item& item, const QString& name) {
              return Item{item.id, name, item.content};
            },
        .duplicate =
            [](const Item& source, const QString& id, const QString& name) {
              return Item{id, name, source.content};
            },
        .sorted = sorted,
    };
    return rules;
  }

 private:
  // The list as it is when called, answered when the gate opens.
  QCoro::Task<std::vector<Item>> list() {
    // Copied before the wait, so a held call answers with old data even if the store changes
    // meanwhile.
    const std::vector<Item> snapshot = stored;
    // The pointer is cleared before suspending; otherwise the next list call would wait at the
    // same gate and could not overtake this one.
    if (Gate* gate = std::exchange(heldList, nullptr)) co_await gate->wait();
    co_return snapshot;
  }
  // Takes the id by value because the coroutine may suspend, and a reference could dangle by the
  // time it resumes.
  QCoro::Task<Item> read(QString id) {
    if (const auto held = heldReads.find(id); held != heldReads.end()) co_await held->second->wait();
    // Checked after the gate, so a held read can still be made to fail.
    if (failingReads.contains(id)) throw std::runtime_error("read failed");
    for (const Item& item : stored) {
      if (item.id == id) co_return item;
    }
    throw std::runtime_error("not stored");
  }
  // Replaces a record with the same id in place, keeping its position, and appends one with an
  // unknown id.
  QCoro::Task<> write(Item item) {
    for (Item& existing : stored) {
      if (existing.id == item.id) {
        existing = item;
        co_return;
      }
    }
    stored.push_back(item);
  }
  QCoro::Task<> remove(QString id) {
    std::erase_if(stored, [&id](const Item& item) { return item.id == id; });
    co_return;
  }
};

class LibraryListControllerTest : public ::testing::Test {
 protected:
  using Controller = LibraryListController<Item, Item>;

  std::unique_ptr<Controller> makeList(bool sorted = true) {
    // The guard reads `allow_` when it is asked, so a test can change the answer after building
    // the controller.
    return std::make_unique<Controller>(
        store_.rules(sorted), [this]() -> QCoro::Task<bool> { co_return allow_; }, [this] { ++changes_; });
  }
  // A failed assertion here records the failure and leaves this helper only; the calling test
  // carries on.
  void run(QCoro::Task<> task) { ASSERT_FALSE(awaitVoid(std::move(task)).failure); }
  static std::vector<QString> ids(const std::vector<Item>& items) {
    std::vector<QString> result;
    for (const Item& item : items) result.push_back(item.id);
    return result;
  }

  FakeStore store_;
  bool allow_ = true;
  int changes_ = 0;
};

TEST_F(LibraryListControllerTest, RowsSortByCodeUnitsThenIdOrKeepTheEngineOrder) {
  // By code units "B" (66) comes before "a" (97) and "b" (98), and "é" (233) follows "same". The
  // two equal names fall back to their ids compared as text, which puts "10" before "9".
  store_.stored = {{"1", "b"},    {"2", "B"},     {"3", "a"},
                   {"9", "same"}, {"10", "same"}, {"4", QString::fromUtf8("é")}};
  auto sorted = makeList();
  run(sorted->refresh());
  EXPECT_EQ(ids(sorted->rows()), (std::vector<QString>{"2", "3", "1", "10", "9", "4"}));
  auto engineOrder = makeList(false);
  run(engineOrder->refresh());
  EXPECT_EQ(ids(engineOrder->rows()), ids(store_.stored));
}

TEST_F(LibraryListControllerTest, ARefreshAnsweredAfterALaterOneBeganIsDropped) {
  store_.stored = {{"1", "a"}, {"2", "b"}};
  auto list = makeList();
  Gate held;
  store_.heldList = &held;
  auto first = list->refresh();
  // The held call already copied both records, so its late answer would bring "2" back if it were
  // accepted.
  store_.stored.pop_back();
  run(list->refresh());
  held.open();
  ASSERT_TRUE(testing::finishes(first));
  EXPECT_EQ(ids(list->entries()), std::vector<QString>{"1"});
}

TEST_F(LibraryListControllerTest, SelectShowsTheIdAtOnceAndTheRecordWhenRead) {
  store_.stored = {{"1", "a", 5}};
  auto list = makeList();
  run(list->refresh());
  Gate held;
  store_.heldReads["1"] = &held;
  auto selecting = list->select(store_.stored[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->selectedId() == "1"; }, 2000));
  // The id is already set while the record is still being read, so the two can disagree for a
  // moment.
  EXPECT_EQ(list->selected(), std::nullopt);
  held.open();
  ASSERT_TRUE(testing::finishes(selecting));
  EXPECT_EQ(list->selected(), (Item{"1", "a", 5}));
}

TEST_F(LibraryListControllerTest, AGuardSayingNoChangesNothing) {
  store_.stored = {{"1", "a"}, {"2", "b"}};
  auto list = makeList();
  run(list->refresh());
  run(list->select(store_.stored[0]));
  allow_ = false;
  run(list->select(store_.stored[1]));
  EXPECT_EQ(list->selectedId(), "1");
  EXPECT_EQ(list->selected()->id, "1");
}

TEST_F(LibraryListControllerTest, ARecordAnsweredAfterALaterSelectBeganIsDropped) {
  store_.stored = {{"1", "a"}, {"2", "b"}};
  auto list = makeList();
  run(list->refresh());
  Gate held;
  store_.heldReads["1"] = &held;
  auto first = list->select(store_.stored[0]);
  run(list->select(store_.stored[1]));
  held.open();
  ASSERT_TRUE(testing::finishes(first));
  EXPECT_EQ(list->selectedId(), "2");
  EXPECT_EQ(list->selected()->id, "2");
}

TEST_F(LibraryListControllerTest, AFailedReadPutsTheSelectionBackOnThePreviousEntry) {
  store_.stored = {{"1", "a"}, {"2", "b"}};
  auto list = makeList();
  run(list->refresh());
  run(list->select(store_.stored[0]));
  store_.failingReads.insert("2");
  // The read's exception comes out of the select task, and the earlier id and record are both in
  // place afterwards.
  EXPECT_TRUE(awaitVoid(list->select(store_.stored[1])).failure);
  EXPECT_EQ(list->selectedId(), "1");
  EXPECT_EQ(list->selected()->id, "1");
}

TEST_F(LibraryListControllerTest, CreateStoresListsAndSelectsTheNewRecord) {
  auto list = makeList();
  run(list->create(QStringLiteral("Fresh")));
  // Waits for the record separately, so the test doesn't depend on it being there when the create
  // task ends.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->selected().has_value(); }, 2000));
  EXPECT_EQ(store_.stored, (std::vector<Item>{{"100", "Fresh", 7}}));
  EXPECT_EQ(ids(list->entries()), std::vector<QString>{"100"});
  EXPECT_EQ(list->selected(), (Item{"100", "Fresh", 7}));
}

TEST_F(LibraryListControllerTest, RenameReplacesTheSelectedRecordOnlyWhenItIsTheRenamedOne) {
  store_.stored = {{"1", "a", 1}, {"2", "b", 2}};
  auto list = makeList();
  run(list->refresh());
  run(list->select(store_.stored[0]));
  run(list->rename(store_.stored[1], QStringLiteral("bee")));
  EXPECT_EQ(list->selected(), (Item{"1", "a", 1}));
  run(list->rename(store_.stored[0], QStringLiteral("ant")));
  EXPECT_EQ(list->selected(), (Item{"1", "ant", 1}));
  EXPECT_EQ(store_.stored, (std::vector<Item>{{"1", "ant", 1}, {"2", "bee", 2}}));
}

TEST_F(LibraryListControllerTest, DuplicateAddsACopyUnderAFreshIdAndKeepsTheSelection) {
  store_.stored = {{"1", "a", 4}};
  auto list = makeList();
  run(list->refresh());
  run(list->select(store_.stored[0]));
  run(list->duplicate(store_.stored[0], QStringLiteral("copy")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->entries().size() == 2; }, 2000));
  // The fresh id 100 is the store's first generated one, while the content 4 comes from the source
  // rather than the 7 of a new record.
  EXPECT_EQ(store_.stored.back(), (Item{"100", "copy", 4}));
  EXPECT_EQ(list->selectedId(), "1");
}

TEST_F(LibraryListControllerTest, DeleteClearsTheSelectionOnlyWhenTheSelectedEntryGoes) {
  store_.stored = {{"1", "a"}, {"2", "b"}};
  auto list = makeList();
  run(list->refresh());
  run(list->select(store_.stored[0]));
  // Removing an entry that isn't selected must leave the selection alone; removing the selected
  // one clears both id and record.
  run(list->remove(store_.stored[1]));
  EXPECT_EQ(list->selectedId(), "1");
  run(list->remove(store_.stored[0]));
  EXPECT_EQ(list->selectedId(), std::nullopt);
  EXPECT_EQ(list->selected(), std::nullopt);
  EXPECT_TRUE(list->entries().empty());
}

}  // namespace
}  // namespace glowmere
