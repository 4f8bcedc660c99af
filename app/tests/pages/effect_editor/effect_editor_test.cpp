#include "pages/effect_editor/effect_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/editors_test_support.h"
#include "editors/effect_parameter_editor.h"
#include "editors/effect_parameter_view.h"
#include "editors/preview_fixture.h"
#include "kit/code_editor/code_editor.h"
#include "kit/code_editor/error_indicator.h"
#include "kit/markdown/app_markdown.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/elided_label.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/page_harness.h"

namespace glowmere {
namespace {

using engine::Effect;
using engine::EffectError;
using engine::EffectParameter;
using testing::openDialog;

// Milliseconds for QTest::qWaitFor, which returns as soon as its condition holds, so the large
// limit costs time only when a wait fails.
constexpr int kPatience = 30000;
// A script the stand-in runs without errors, so the preview adds no marks of its own.
const QString kSource =
    QStringLiteral("function render(light, lightCount, time) {\n  return [0, 0, 0];\n}\n");

// The effect editor on the engine stand-in, over one stored effect, in the page harness.
class EffectEditorTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    // The preview draws with GL; its driver stays loaded so the leak check can read its frames.
    testing::holdGlDriver();
    const Effect created = api().qxrootApiEffectEffectCreate();
    // The parameters carry different names so that their order can be read off after a move or a
    // removal.
    stored_ = created.copyWith(
        {.name = QStringLiteral("Glow"),
         .runtime = engine::EffectRuntime::javascript,
         .source = kSource,
         .parameters = std::vector<EffectParameter>{EffectParameter::boolean(QStringLiteral("A"), false),
                                                    EffectParameter::boolean(QStringLiteral("B"), false),
                                                    EffectParameter::boolean(QStringLiteral("C"), true)}});
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiEffectEffectWrite(stored_)).failure);
    scheme_ = api().qxrootApiEffectColorEffectColorSchemeCreate();
    harness_ = std::make_unique<testing::PageHarness>(api(), QLocale(QLocale::English));
    // Mounted in the harness, but TearDown deletes it explicitly before the harness goes.
    editor_ = new EffectEditor({api(), api(), api()}, params(stored_));
    harness_->mount(editor_);
    harness_->clearGuard();
  }
  void TearDown() override {
    // A test that stopped with a question open would otherwise leave it up while its editor is
    // deleted.
    if (openDialog()) openDialog()->reject();
    // The editor clears its guard on the navigation holder, which must still be there.
    delete editor_;
    // A preview still being made again ends on this test's engine, not on the next test's.
    EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFixtureFixed::sessionsAlive() == 0; }, kPatience));
    harness_.reset();
    testing::settle();
    // Comes after the editor, the preview sessions and the harness have gone, because they work on
    // this engine.
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // Each set of params carries a callback that appends to the same changes_, so a test that hands
  // the editor new params goes on recording in one list.
  EffectEditor::Params params(const Effect& effect) {
    return {.effect = effect, .colorScheme = scheme_, .onChanged = [this](const Effect& changed) {
              changes_.push_back(changed);
            }};
  }

  // Types at the end of the script, as the user does.
  void typeAtEnd(const QString& text) {
    CodeEditor* code = editor_->codeEditor();
    code->setFocus();
    code->SendScintilla(CodeEditor::SCI_DOCUMENTEND);
    QTest::keyClicks(code, text);
  }
  bool reportsDelivered() {
    // A busy machine may take its time over typing and the 500 ms pause.
    return QTest::qWaitFor([this] { return !editor_->pendingReports().any(); }, kPatience);
  }
  // Puts a whole new script into the code editor, committed after the editor's pause.
  void replaceScript(const QString& source) {
    editor_->codeEditor()->setText(source);
    // The report has to be delivered first; the second wait then shows that the text became part
    // of the effect. A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(reportsDelivered());
    ASSERT_TRUE(QTest::qWaitFor([this, &source] { return editor_->effect().source() == source; }, kPatience));
  }
  // Waits until the marks and the error pane show what is expected.
  bool shows(const QMap<int, QString>& marks, const QString& pane) {
    // Marks and pane are compared in one condition, so a moment at which only one of them has
    // changed is not taken for a match. A timeout gives false and leaves the failure to the
    // caller.
    return QTest::qWaitFor(
        [&] { return editor_->errorLines()->errors() == marks && editor_->errorPane()->text() == pane; },
        kPatience);
  }
  // Posts an error item on the engine's effect error stream, as the stand-in's test aid does.
  void postError(std::int32_t kind, const QString& effectId, const QString& message,
                 const std::vector<std::int64_t>& lines) {
    // Goes through the engine's stream and arrives some time later, unlike the direct calls of
    // showEffectError(), so callers follow it with shows().
    api().wire().wire__qxroot__api__testing__post_effect_error(
        kind, api().platform().cst_encode_String(effectId), api().platform().cst_encode_String(message),
        api().platform().cst_encode_list_prim_i_64_strict(lines));
  }
  std::vector<QString> parameterNames() const {
    std::vector<QString> names;
    for (const EffectParameter& parameter : editor_->effect().parameters()) names.push_back(parameter.name());
    return names;
  }

  // Holds empty values until SetUp, where the engine is running and can create the real effect.
  Effect stored_{QString(), std::nullopt, QString(), engine::EffectRuntime::wgsl, QString(), {}};
  engine::EffectColorScheme scheme_{QString(), QString(), {}};
  std::unique_ptr<testing::PageHarness> harness_;
  EffectEditor* editor_ = nullptr;
  // Gains one entry for each onChanged call and is not cleared within a test.
  std::vector<Effect> changes_;
};

// When the report is delivered the script equals the stored one again, so neither the history, the
// dirty flag nor the page may show an edit.
TEST_F(EffectEditorTest, TypingThenRestoringTheTextCommitsNothing) {
  typeAtEnd(QStringLiteral("x"));
  QTest::keyClick(editor_->codeEditor(), Qt::Key_Backspace);
  ASSERT_TRUE(reportsDelivered());
  EXPECT_EQ(editor_->editor().historySize(), 0U);
  EXPECT_FALSE(editor_->editor().dirty());
  EXPECT_TRUE(changes_.empty());
}

TEST_F(EffectEditorTest, ElevenEditsLeaveTenUndos) {
  // The stored effect runs JavaScript, so beginning with WGSL at edit 0 makes each of the eleven
  // edits a real change of runtime.
  for (int edit = 0; edit < 11; ++edit) {
    editor_->updateEffectRuntime(edit % 2 == 0 ? engine::EffectRuntime::wgsl
                                               : engine::EffectRuntime::javascript);
  }
  EXPECT_EQ(editor_->editor().historySize(), 10U);
  AppButton* undo = editor_->titlePane()->undoButton();
  for (int press = 0; press < 10; ++press) {
    ASSERT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
  }
  EXPECT_FALSE(undo->isEnabled());
  // Eleven edits with room for ten undos push the stored state out of the history. Ten undos lead
  // back to the state after edit 0, which is WGSL, so the effect still differs from the stored
  // JavaScript one.
  EXPECT_TRUE(editor_->editor().dirty());
}

TEST_F(EffectEditorTest, ErrorItemsMarkLinesAndFillThePaneByKind) {
  struct Row {
    const char* name;
    EffectError error;
    QMap<int, QString> marks;
    QString pane;
  };
  const QString before = QStringLiteral("earlier");
  const std::vector<Row> rows = {
      {"compile error on lines 3 and 7",
       engine::EffectError_CompileError{stored_.id(), QStringLiteral("bad"), {3, 7, 3}},
       {{3, QStringLiteral("bad")}, {7, QStringLiteral("bad")}},
       QStringLiteral("bad")},
      {"compile error without lines",
       engine::EffectError_CompileError{stored_.id(), QStringLiteral("bad"), {}},
       {},
       before},
      {"runtime error without lines",
       engine::EffectError_RuntimeError{stored_.id(), QStringLiteral("threw"), {}},
       {},
       QStringLiteral("threw")},
      {"runtime exceeded",
       engine::EffectError_RuntimeExceeded{stored_.id()},
       {},
       QString::fromUtf8(EffectEditor::kRuntimeExceeded)},
      {"another effect's error",
       engine::EffectError_RuntimeError{QStringLiteral("elsewhere"), QStringLiteral("live"), {2}},
       {{2, QStringLiteral("live")}},
       QStringLiteral("live")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editor_->errorLines()->setErrors({{1, QStringLiteral("old")}});
    editor_->errorPane()->setText(before);
    editor_->showEffectError(row.error);
    EXPECT_EQ(editor_->errorLines()->errors(), row.marks);
    EXPECT_EQ(editor_->errorPane()->text(), row.pane);
  }
  // These two kinds must change nothing: the old mark stays the only one and the pane keeps its
  // text.
  for (const EffectError& ignored :
       {EffectError(engine::EffectError_InternalError{stored_.id(), QStringLiteral("x")}),
        EffectError(engine::EffectError_EffectParked{stored_.id()})}) {
    editor_->errorLines()->setErrors({{1, QStringLiteral("old")}});
    editor_->errorPane()->setText(before);
    editor_->showEffectError(ignored);
    EXPECT_EQ(editor_->errorLines()->errors().size(), 1);
    EXPECT_EQ(editor_->errorPane()->text(), before);
  }
}

TEST_F(EffectEditorTest, EditingTheScriptClearsMarksAndPane) {
  // Called directly, so the mark and the message are in place before the typing starts.
  editor_->showEffectError(engine::EffectError_RuntimeError{stored_.id(), QStringLiteral("threw"), {1}});
  typeAtEnd(QStringLiteral("// more"));
  ASSERT_TRUE(reportsDelivered());
  EXPECT_TRUE(editor_->errorLines()->errors().isEmpty());
  EXPECT_TRUE(editor_->errorPane()->text().isEmpty());
  // The seven typed characters make one undo step and one onChanged call, since the report waits
  // for a pause in the typing.
  EXPECT_EQ(editor_->editor().historySize(), 1U);
  ASSERT_EQ(changes_.size(), 1U);
  EXPECT_TRUE(changes_.back().source().endsWith(QStringLiteral("// more")));
}

TEST_F(EffectEditorTest, UndoPutsTheRestoredScriptBackWithoutACommit) {
  typeAtEnd(QStringLiteral("// more"));
  ASSERT_TRUE(reportsDelivered());
  QTest::mouseClick(editor_->titlePane()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(editor_->codeEditor()->wholeText(), kSource);
  // Putting the old text back must not come round as a new edit. Waiting and then flushing brings
  // out any report the restored text may have queued; if one were committed, the history would
  // hold 1 step and not 0.
  ASSERT_TRUE(reportsDelivered());
  editor_->codeEditor()->flushPendingReport();
  EXPECT_EQ(editor_->editor().historySize(), 0U);
  EXPECT_EQ(editor_->effect().source(), kSource);
}

TEST_F(EffectEditorTest, LeavingRightAfterTypingDeliversTheTypingFirst) {
  typeAtEnd(QStringLiteral("// late"));
  // The typing is still waiting here and not yet part of the effect, which is the state the guard
  // has to cope with.
  ASSERT_TRUE(editor_->pendingReports().any());
  ASSERT_TRUE(harness_->navigation().navigationGuard);
  // No events are processed between this call and the check after it, so the guard must deliver
  // the waiting text itself, before it asks its question.
  auto leaving = harness_->navigation().navigationGuard();
  EXPECT_TRUE(editor_->effect().source().endsWith(QStringLiteral("// late")));
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
  QTest::mouseClick(testing::buttonLabelled(openDialog(), QStringLiteral("Save")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&leaving] { return leaving.isReady(); }, kPatience));
  // Read back from the engine and not from the editor, to show that Save wrote the late typing
  // too.
  const auto stored = engine::testing::awaitTask(api().qxrootApiEffectEffectRead(stored_.id()));
  ASSERT_FALSE(stored.failure);
  EXPECT_TRUE(stored.value->source().endsWith(QStringLiteral("// late")));
}

TEST_F(EffectEditorTest, MovingTheFirstParameterLastGivesBCA) {
  // The second index is the place the parameter has afterwards: A moves from 0 to 2 in a list of
  // three and so ends up last, behind C.
  editor_->reorderParameter(0, 2);
  EXPECT_EQ(parameterNames(),
            (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

// A row's own controls lead to its removal: the minus button removes its row, and dragging a row
// over one of another kind replaces the views of both while the drag's release is delivered. What
// is removed stays alive, hidden, until the event that removed it is over, and goes after it.
TEST_F(EffectEditorTest, RowsRemovedOrRebuiltByTheirOwnMouseEventsGoOnlyAfterTheEvent) {
  // A QPointer becomes null when its object is destroyed, so the test can tell a hidden row from a
  // deleted one without touching freed memory.
  const QPointer<EffectParameterEditor> last = editor_->parameterEditors().back();
  // Relies on the minus button being the last icon button found in the row.
  auto* remove = last->findChildren<AppIconButton*>().back();
  // Delivered straight to the button, so nothing runs between its release and the checks below.
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  EXPECT_EQ(parameterNames(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
  ASSERT_FALSE(last.isNull());
  EXPECT_FALSE(last->isVisible());
  // Sends only the posted deletions, so the pointer turning null shows that the row had been
  // scheduled for deletion and was not merely hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(last.isNull());

  const Effect mixed = api().qxrootApiEffectEffectCreate().copyWith(
      {.source = kSource,
       .parameters =
           std::vector<EffectParameter>{EffectParameter::boolean(QStringLiteral("On"), false),
                                        EffectParameter::float_(QStringLiteral("Speed"), 1, 0, 2)}});
  // Replaces the effect with one of two rows of different kinds, a boolean and a float.
  editor_->setParams(params(mixed));
  testing::settle();
  EffectParameterEditor* first = editor_->parameterEditors().front();
  EffectParameterEditor* second = editor_->parameterEditors().back();
  // Pressed on the row's view, which passes the press on to the row.
  const QPointer<EffectParameterView> pressed = first->view();
  ASSERT_FALSE(pressed.isNull());
  const QPoint start(2, 2);
  // Two pixels above the bottom edge of the second row, turned into the pressed view's
  // coordinates, because the whole drag is sent to that view even after the pointer has left it.
  const QPoint end = pressed->mapFromGlobal(second->mapToGlobal(QPoint(2, second->height() - 2)));
  // sendEvent() delivers at once and starts no event loop, so the checks right after the release
  // see the views before any deferred deletion. The captured raw pointer is valid only because the
  // pressed view lives through the release.
  const auto send = [view = pressed.data()](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::LeftButton);
  // A release event lists the buttons still held after it, hence none here, while the moves list
  // the left one.
  send(QEvent::MouseButtonRelease, end, Qt::NoButton);
  EXPECT_EQ(parameterNames(), (std::vector<QString>{QStringLiteral("Speed"), QStringLiteral("On")}));
  ASSERT_FALSE(pressed.isNull());
  // The row itself stays and gets a new view; the pressed one is hidden but still alive until
  // settle() lets the deletion run.
  EXPECT_NE(first->view(), pressed.data());
  EXPECT_FALSE(pressed->isVisible());
  testing::settle();
  EXPECT_TRUE(pressed.isNull());
  EXPECT_TRUE(editor_->editor().dirty());
}

TEST_F(EffectEditorTest, AnotherEffectEmptiesTheHistoryAndARenameKeepsEdits) {
  editor_->reorderParameter(0, 2);
  // The same effect under a new name. The passed parameters are in the stored order A, B, C, so B
  // still being in front shows that only the name was taken and the move was kept.
  editor_->setParams(params(stored_.copyWith({.name = QStringLiteral("Shine")})));
  EXPECT_EQ(editor_->titlePane()->nameLabel()->text(), QStringLiteral("Shine"));
  EXPECT_EQ(parameterNames().front(), QStringLiteral("B"));
  EXPECT_TRUE(editor_->editor().canUndo());

  const Effect other = api().qxrootApiEffectEffectCreate().copyWith({.source = QStringLiteral("let c = 3;")});
  // A newly created effect counts as another one, so here the script is replaced and the history
  // goes with it.
  editor_->setParams(params(other));
  EXPECT_FALSE(editor_->titlePane()->undoButton()->isEnabled());
  EXPECT_EQ(editor_->codeEditor()->wholeText(), QStringLiteral("let c = 3;"));
  EXPECT_TRUE(editor_->errorPane()->text().isEmpty());
}

TEST_F(EffectEditorTest, SaveShortcutSavesOnlyWhileDirty) {
  CodeEditor* code = editor_->codeEditor();
  code->setFocus();
  // Nothing has been edited yet, so the shortcut must leave the editor clean.
  QTest::keyClick(code, Qt::Key_S, Qt::ControlModifier);
  testing::settle();
  EXPECT_FALSE(editor_->editor().dirty());
  // Gives the order B, A, C; finding B in front of the stored effect shows that the second press
  // reached the store.
  editor_->reorderParameter(0, 1);
  QTest::keyClick(code, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !editor_->editor().dirty(); }, kPatience));
  const auto stored = engine::testing::awaitTask(api().qxrootApiEffectEffectRead(stored_.id()));
  ASSERT_FALSE(stored.failure);
  EXPECT_EQ(stored.value->parameters().front().name(), QStringLiteral("B"));
}

// The stand-in checks the script when the preview starts it: an open string is marked where it
// starts.
TEST_F(EffectEditorTest, TheStandInsCheckerMarksABadSourceOnItsLine) {
  // The string opens on the second line of the script and the mark is expected at 2, so error
  // lines count from 1.
  replaceScript(QStringLiteral(
      "function render(light, lightCount, time) {\n  var s = \"open;\n  return [0, 0, 0];\n}\n"));
  EXPECT_TRUE(shows({{2, QStringLiteral("unterminated string")}}, QStringLiteral("unterminated string")))
      << editor_->errorPane()->text().toStdString();
}

TEST_F(EffectEditorTest, AThrowingScriptGivesARuntimeErrorOnItsLine) {
  replaceScript(
      QStringLiteral("function render(light, lightCount, time) {\n  throw new Error('boom');\n}\n"));
  EXPECT_TRUE(shows({{2, QStringLiteral("Error: boom")}}, QStringLiteral("Error: boom")))
      << editor_->errorPane()->text().toStdString();
}

// Error items on the engine's stream, posted through the stand-in's test aid, in the order they
// are posted: each waits for the one before it to show.
TEST_F(EffectEditorTest, ErrorItemsOnTheStreamReachTheEditorByKind) {
  // These numbers go to the wire call as they are, so they have to match the kinds the engine's
  // test aid knows.
  enum Kind { kCompile = 0, kRuntime = 1, kInternal = 2, kExceeded = 3, kParked = 4 };
  const QString id = stored_.id();
  postError(kCompile, id, QStringLiteral("bad"), {3, 7});
  ASSERT_TRUE(shows({{3, QStringLiteral("bad")}, {7, QStringLiteral("bad")}}, QStringLiteral("bad")));

  // Internal errors and parking change nothing; a compile error without lines clears the marks
  // and leaves the pane.
  postError(kInternal, id, QStringLiteral("out of heap"), {});
  postError(kParked, id, QString(), {});
  postError(kCompile, id, QStringLiteral("no lines"), {});
  // The last of the three items is the visible one: when it has cleared the marks, the two posted
  // before it have been handled as well. The pane still reading "bad" shows that none of the three
  // messages got into it.
  ASSERT_TRUE(shows({}, QStringLiteral("bad")));

  postError(kRuntime, id, QStringLiteral("threw"), {});
  // The marks were already empty, so the change of the pane is what this wait detects.
  ASSERT_TRUE(shows({}, QStringLiteral("threw")));

  postError(kRuntime, QStringLiteral("another effect"), QStringLiteral("TypeError: x"), {4});
  ASSERT_TRUE(shows({{4, QStringLiteral("TypeError: x")}}, QStringLiteral("TypeError: x")));

  postError(kExceeded, id, QString(), {});
  ASSERT_TRUE(shows({}, QString::fromUtf8(EffectEditor::kRuntimeExceeded)));
}

TEST_F(EffectEditorTest, BuiltinFunctionsShowTheScriptReference) {
  EXPECT_TRUE(editor_->builtinFunctions()->toPlainText().contains(
      QStringLiteral("function render(light, lightCount, time)")));
}

TEST_F(EffectEditorTest, TheBuiltinFunctionsTabOpensAtTheTopOfTheReference) {
  AppTabBar* tabs = editor_->tabBar();
  // Tabs count from 0, so this clicks the third one.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  AppMarkdown* reference = editor_->builtinFunctions();
  // The scroll range is read only after the tab has been shown, since a hidden view may not have
  // been laid out.
  ASSERT_TRUE(QTest::qWaitFor([reference] { return reference->isVisible(); }, kPatience));
  ASSERT_GT(reference->verticalScrollBar()->maximum(), 0) << "the reference fits; the test shows nothing";
  EXPECT_EQ(reference->verticalScrollBar()->value(), 0);
}

// The preview starts the script in its new runtime: one written for WGSL does not parse as
// JavaScript, and the editor shows where.
TEST_F(EffectEditorTest, AWgslScriptSwitchedToJavaScriptIsMarkedWhereItFails) {
  const Effect wgsl = api().qxrootApiEffectEffectCreate().copyWith(
      {.name = QStringLiteral("Wave"),
       .runtime = engine::EffectRuntime::wgsl,
       .source =
           QStringLiteral("// wave\nfn render(light: u32) -> vec3<f32> {\n  return vec3<f32>(1.0);\n}\n")});
  ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiEffectEffectWrite(wgsl)).failure);
  editor_->setParams(params(wgsl));
  editor_->updateEffectRuntime(engine::EffectRuntime::javascript);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !editor_->errorLines()->errors().isEmpty(); }, kPatience));
  EXPECT_EQ(editor_->errorLines()->errors().keys(), QList<int>{2});
  // Compares only the kind of error and leaves the rest of the message open.
  EXPECT_TRUE(editor_->errorPane()->text().startsWith(QStringLiteral("SyntaxError")))
      << editor_->errorPane()->text().toStdString();
}

}  // namespace
}  // namespace glowmere
