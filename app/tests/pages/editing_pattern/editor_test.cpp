/*
 * Checks the rules of the editor as a table of rows, each run on a fresh Bench. A Bench joins an
 * Editor to a World that plays the engine and the user: it records writes, answers the question
 * asked on leaving and lists the reported changes. The editor keeps a guard on the navigation
 * state while it has unsaved edits or waiting reports. Leaving runs that guard, which delivers the
 * reports and then asks if the editor is dirty. Two further tests end the editor's life while its
 * guard is set.
 */
#include "pages/editing_pattern/editor.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <stdexcept>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "editors/pending_reports.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere {
namespace {

using engine::testing::awaitTask;
using engine::testing::awaitVoid;
using glowmere::testing::Gate;

// The smallest record with an identity, a name and content.
struct Note {
  QString id;
  QString name;
  int value = 0;
  bool operator==(const Note&) const = default;
};

// What the engine and the user do around one editor.
struct World {
  std::vector<Note> writes;
  bool refuseWrite = false;
  // When set, a write waits on this gate after it has been recorded. The gate is borrowed and must
  // outlive the write.
  Gate* writeGate = nullptr;
  // The user's reply: true lets the navigation go on, false is Cancel.
  bool answer = true;
  int questions = 0;
  std::vector<std::pair<EditorChange, Note>> changes;
};

// Records the note before it waits or refuses, so `writes` lists attempts, failed ones included.
// The note is taken by value because the coroutine may be suspended after the caller's own record
// has changed.
QCoro::Task<> writeNote(World* world, Note note) {
  world->writes.push_back(note);
  if (world->writeGate) co_await world->writeGate->wait();
  if (world->refuseWrite) throw std::runtime_error("refused");
}

// Counting the questions lets a row prove that the user was not asked at all.
QCoro::Task<bool> ask(World* world) {
  ++world->questions;
  co_return world->answer;
}

// The write rule keeps the World pointer, so the World must outlive the editor. `withName` changes
// a copy and leaves the record it is given as it was.
EditorRules<Note> noteRules(World* world) {
  return {.write = [world](Note note) { return writeNote(world, std::move(note)); },
          .name = [](const Note& note) { return note.name; },
          .withName =
              [](const Note& note, const QString& name) {
                Note renamed = note;
                renamed.name = name;
                return renamed;
              }};
}

const Note kStart{QStringLiteral("a"), QStringLiteral("First"), 0};

// One editor on a navigation holder, with a holder of delayed reports.
struct Bench {
  // The order of the members matters: the editor borrows the world, the navigation and the
  // reports, so it is declared last and destroyed first.
  World world;
  AppNavigationState navigation;
  QWidget reportsHolder;
  PendingReports reports{&reportsHolder};
  Editor<Note> editor{kStart, noteRules(&world), [this] { return &navigation; },
                      [this] { return ask(&world); }, &reports};

  // The listener captures `this`, as the editor's callbacks do, so a Bench has to stay where it
  // was built.
  Bench() {
    editor.setListener(
        [this](EditorChange change, const Note& note) { world.changes.emplace_back(change, note); });
  }
  // Starts from the record the editor holds, so id and name stay and only the value differs.
  // Passing the value already held makes an edit that changes nothing.
  void editTo(int value) {
    Note next = editor.record();
    next.value = value;
    editor.edit(next);
  }
  // Leaves the way a page change would, through the guard. A request that yields no value counts
  // as refused.
  bool leave() { return awaitTask(navigation.requestNavigation()).value.value_or(false); }
  // Turns the exception of a refused write into false.
  bool save() { return !awaitVoid(editor.save()).failure; }
};

// A delayed report under the bench's holder; delivering it runs `deliver`.
class WaitingReport : public PendingReport {
 public:
  // Joins the holder at once and leaves it a single time, through flush, cancel or destruction,
  // whichever comes first. The holder is borrowed and must outlive the report.
  WaitingReport(PendingReports& reports, std::function<void()> deliver)
      : reports_(reports), deliver_(std::move(deliver)) {
    reports_.add(this);
  }
  ~WaitingReport() override { leave(); }
  // Leaves the holder before delivering, so a delivery that leads back to a flush finds the report
  // gone and does not run twice.
  void flush() override {
    if (!leave()) return;
    deliver_();
  }
  void cancel() override { leave(); }
  bool waiting() const { return waiting_; }

 private:
  // True only for the call that ends the waiting; later calls do nothing, so the destructor may
  // follow a flush or a cancel.
  bool leave() {
    if (!waiting_) return false;
    waiting_ = false;
    reports_.remove(this);
    return true;
  }
  PendingReports& reports_;
  std::function<void()> deliver_;
  bool waiting_ = true;
};

struct PatternRow {
  const char* name;
  std::function<void(Bench&)> run;
};

const std::vector<PatternRow> kRows = {
    {"eleven edits leave ten undos; the first edit stays",
     [](Bench& bench) {
       // The edits put the values 0 to 10 into the history. It holds ten, so the oldest, 0, drops
       // out and ten undos end at 1.
       for (int value = 1; value <= 11; ++value) bench.editTo(value);
       EXPECT_EQ(bench.editor.historySize(), 10u);
       for (int undo = 0; undo < 10; ++undo) EXPECT_TRUE(bench.editor.undo());
       EXPECT_FALSE(bench.editor.undo());
       EXPECT_EQ(bench.editor.record().value, 1);
     }},
    {"undo of the last history value leaves the editor dirty with Undo disabled",
     [](Bench& bench) {
       bench.editTo(7);
       ASSERT_TRUE(bench.save());
       EXPECT_FALSE(bench.editor.dirty());
       // The history outlives the save, so one undo goes back to the start record. That now
       // differs from the saved 7, which makes the editor dirty although nothing is left to undo.
       EXPECT_TRUE(bench.editor.undo());
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_FALSE(bench.editor.canUndo());
       EXPECT_EQ(bench.editor.record(), kStart);
     }},
    {"another record handed in empties the history and clears dirty flag and guard",
     [](Bench& bench) {
       bench.editTo(1);
       bench.editTo(2);
       const Note other{QStringLiteral("b"), QStringLiteral("Other"), 40};
       // The unsaved edits go together with their history, so no undo can bring a value of record
       // "a" into record "b".
       bench.editor.handIn(other, true);
       EXPECT_EQ(bench.editor.record(), other);
       EXPECT_FALSE(bench.editor.canUndo());
       EXPECT_FALSE(bench.editor.undo());
       EXPECT_FALSE(bench.editor.dirty());
       EXPECT_FALSE(bench.navigation.navigationGuard);
     }},
    {"the same record under a new name takes the name alone, into the history too",
     [](Bench& bench) {
       bench.editTo(5);
       Note renamed = kStart;
       renamed.name = QStringLiteral("Renamed");
       // The handed record has value 0, yet the unsaved 5 stays. The history takes the new name
       // too; otherwise an undo followed by a save would write the old name back.
       bench.editor.handIn(renamed, false);
       EXPECT_EQ(bench.editor.record(), (Note{kStart.id, renamed.name, 5}));
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_TRUE(bench.editor.undo());
       EXPECT_EQ(bench.editor.record().name, renamed.name);
       ASSERT_TRUE(bench.save());
       EXPECT_EQ(bench.world.writes.back().name, renamed.name);
     }},
    {"the same record and name handed in again changes nothing",
     [](Bench& bench) {
       bench.editTo(5);
       // kStart carries the value 0, but with id and name unchanged it must not overwrite the
       // edited 5.
       bench.editor.handIn(kStart, false);
       EXPECT_EQ(bench.editor.record().value, 5);
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_EQ(bench.editor.historySize(), 1u);
     }},
    {"an edit to the record it holds is no edit, on a fresh editor and after a save",
     [](Bench& bench) {
       bench.editor.edit(kStart);
       EXPECT_FALSE(bench.editor.dirty());
       EXPECT_FALSE(bench.editor.canUndo());
       EXPECT_FALSE(bench.navigation.navigationGuard);
       EXPECT_TRUE(bench.world.changes.empty());
       bench.editTo(2);
       ASSERT_TRUE(bench.save());
       // The value 2 is what was just saved, so the history keeps its single entry and leaving
       // asks nothing.
       bench.editTo(2);
       EXPECT_FALSE(bench.editor.dirty());
       EXPECT_EQ(bench.editor.historySize(), 1u);
       EXPECT_FALSE(bench.navigation.navigationGuard);
       EXPECT_TRUE(bench.leave());
       EXPECT_EQ(bench.world.questions, 0);
     }},
    {"Cancel in the alert keeps record, history, dirty flag and guard",
     [](Bench& bench) {
       bench.editTo(3);
       bench.world.answer = false;
       EXPECT_FALSE(bench.leave());
       EXPECT_EQ(bench.world.questions, 1);
       EXPECT_EQ(bench.editor.record().value, 3);
       EXPECT_EQ(bench.editor.historySize(), 1u);
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_TRUE(bench.navigation.navigationGuard);
     }},
    {"a failed write keeps the editor dirty with its guard",
     [](Bench& bench) {
       bench.editTo(3);
       // The write throws, so the flag and guard may be cleared only after a write has succeeded;
       // otherwise leaving would lose the edit without a question.
       bench.world.refuseWrite = true;
       EXPECT_FALSE(bench.save());
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_TRUE(bench.editor.guardSet());
       EXPECT_TRUE(bench.navigation.navigationGuard);
     }},
    {"a save clears dirty flag and guard and keeps the history",
     [](Bench& bench) {
       bench.editTo(3);
       ASSERT_TRUE(bench.save());
       EXPECT_FALSE(bench.editor.dirty());
       EXPECT_FALSE(bench.navigation.navigationGuard);
       EXPECT_TRUE(bench.editor.canUndo());
       EXPECT_EQ(bench.world.writes, std::vector<Note>({Note{kStart.id, kStart.name, 3}}));
     }},
    {"an edit made while the write waits keeps the editor dirty and the guard set",
     [](Bench& bench) {
       Gate gate;
       bench.world.writeGate = &gate;
       bench.editTo(1);
       // Runs as far as the closed gate and comes back unfinished, with the value 1 already handed
       // to the write. The next edit therefore falls into the middle of the save.
       auto saving = bench.editor.save();
       bench.editTo(2);
       gate.open();
       ASSERT_TRUE(glowmere::testing::finishes(saving));
       EXPECT_EQ(bench.world.writes, std::vector<Note>({Note{kStart.id, kStart.name, 1}}));
       EXPECT_TRUE(bench.editor.dirty());
       EXPECT_TRUE(bench.navigation.navigationGuard);
       // The page hears of the written record, the editor keeps the newer one.
       ASSERT_FALSE(bench.world.changes.empty());
       EXPECT_EQ(bench.world.changes.back().first, EditorChange::save);
       EXPECT_EQ(bench.world.changes.back().second.value, 1);
       EXPECT_EQ(bench.editor.record().value, 2);
     }},
    {"Undo after a save sets the guard again",
     [](Bench& bench) {
       bench.editTo(1);
       ASSERT_TRUE(bench.save());
       ASSERT_FALSE(bench.navigation.navigationGuard);
       // The record goes back to 0 while 1 is saved, so there is unsaved work again and leaving
       // has to ask once.
       EXPECT_TRUE(bench.editor.undo());
       EXPECT_TRUE(bench.navigation.navigationGuard);
       EXPECT_TRUE(bench.leave());
       EXPECT_EQ(bench.world.questions, 1);
     }},
    {"a waiting report sets the guard, which delivers it before asking",
     [](Bench& bench) {
       // Registering the report sets the guard while the editor is still clean. Leaving delivers
       // it, the value becomes 9, and only that edit gives a reason to ask.
       WaitingReport report(bench.reports, [&bench] { bench.editTo(9); });
       EXPECT_TRUE(bench.navigation.navigationGuard);
       bench.world.answer = false;
       EXPECT_FALSE(bench.leave());
       EXPECT_FALSE(report.waiting());
       EXPECT_EQ(bench.editor.record().value, 9);
       EXPECT_EQ(bench.world.questions, 1);
     }},
    {"a waiting report that changes nothing lets a clean editor go without asking",
     [](Bench& bench) {
       WaitingReport report(bench.reports, [] {});
       EXPECT_TRUE(bench.leave());
       EXPECT_EQ(bench.world.questions, 0);
       EXPECT_FALSE(report.waiting());
     }},
    {"a save delivers waiting reports first and writes what they reported",
     [](Bench& bench) {
       WaitingReport report(bench.reports, [&bench] { bench.editTo(4); });
       // The editor is clean when the save begins. A save that looked at the dirty flag before
       // delivering the reports would write nothing here.
       ASSERT_TRUE(bench.save());
       EXPECT_EQ(bench.world.writes.back().value, 4);
       EXPECT_FALSE(bench.editor.dirty());
     }},
    {"another record handed in drops the waiting reports",
     [](Bench& bench) {
       bool delivered = false;
       WaitingReport report(bench.reports, [&delivered] { delivered = true; });
       // The report belongs to the old record, so it is cancelled; delivering it would apply a
       // stale change to the new one.
       bench.editor.handIn(Note{QStringLiteral("b"), QStringLiteral("Other"), 1}, true);
       EXPECT_FALSE(report.waiting());
       EXPECT_FALSE(delivered);
       EXPECT_FALSE(bench.navigation.navigationGuard);
     }},
};

TEST(EditorPatternTest, FollowsThePatternRowByRow) {
  for (const PatternRow& row : kRows) {
    SCOPED_TRACE(row.name);
    Bench bench;
    row.run(bench);
  }
}

// The guard is stored in the navigation state, which outlives the editor, so the editor has to
// take it out when it is destroyed. This editor has no holder of reports, which is optional.
TEST(EditorPatternTest, TheEndOfTheEditorClearsItsGuard) {
  World world;
  AppNavigationState navigation;
  {
    Editor<Note> editor(
        kStart, noteRules(&world), [&navigation] { return &navigation; }, [&world] { return ask(&world); });
    Note edited = kStart;
    edited.value = 1;
    editor.edit(edited);
    ASSERT_TRUE(navigation.navigationGuard);
  }
  EXPECT_FALSE(navigation.navigationGuard);
}

// Calls a copy of the guard after the editor is gone, as a navigation already under way could. It
// must answer true without reaching for the editor or asking the user.
TEST(EditorPatternTest, AGuardAskedAfterTheEditorWentAwayLetsTheNavigationGo) {
  World world;
  AppNavigationState navigation;
  AppNavigationState::NavigationGuard kept;
  {
    Editor<Note> editor(
        kStart, noteRules(&world), [&navigation] { return &navigation; }, [&world] { return ask(&world); });
    Note edited = kStart;
    edited.value = 1;
    editor.edit(edited);
    kept = navigation.navigationGuard;
  }
  const auto answer = awaitTask(kept());
  // Two optionals are nested: the outer one tells that the task gave a result, the inner one is
  // the guard's own answer.
  ASSERT_TRUE(answer.value);
  EXPECT_EQ(*answer.value, std::optional<bool>(true));
  EXPECT_EQ(world.questions, 0);
}

}  // namespace
}  // namespace glowmere
