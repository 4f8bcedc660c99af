#include "pages/effect_mix_panes/effect_mix_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/floating_container.h"
#include "kit/widgets/plain_text_support.h"
#include "kit/widgets/text_input_dialog.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/effect_mix_panes/effect_mix_test_support.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"

namespace glowmere {
namespace {

using engine::EffectMix;
using engine::Layer;

// The values are positions in the actions menu. chooseAction() passes them to actions().at(), so
// they have to follow the order of the menu's entries.
enum MixAction { kLoadFromLibrary = 0, kSaveToLibraryAs = 1 };

// Delivers the event straight to the widget, so its handlers have run when this returns. `buttons`
// is the state after the event, which is why a release passes NoButton.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Keeps the order of the layers, so comparing the result checks their places as well as their
// names.
std::vector<QString> namesOf(const EffectMix& mix) {
  std::vector<QString> names;
  for (const Layer& layer : mix.layers()) names.push_back(layer.name());
  return names;
}

class EffectMixPaneTest : public testing::EffectMixTest {
 protected:
  // Each call adds another pane to the same window and points pane_ at it. A test that opens a
  // second pane deletes the first one itself, or both would share the height.
  EffectMixPane* open(const EffectMix& mix, bool showHeader = true) {
    pane_ = new EffectMixPane({.effects = api(), .colors = api(), .transforms = api(), .mixes = api()},
                              {.scheme = api().qxrootApiEffectColorEffectColorSchemeCreate(),
                               .mix = mix,
                               .onChanged = [this](const EffectMix& m) { reports_.push_back(m); },
                               .controller = &controller_,
                               .bounds = body_,
                               .showHeader = showHeader});
    show(pane_);
    return pane_;
  }
  // The engine makes the layer and only its name is replaced, so the other values are whatever the
  // engine starts a layer with.
  Layer newLayer(const QString& name) {
    auto created = engine::testing::awaitTask(api().qxrootApiEffectMixLayerCreate());
    EXPECT_FALSE(created.failure);
    return created.value->copyWith({.name = name});
  }
  // A mix of the named layers; its scene and fixture as given.
  EffectMix mixOf(const std::vector<QString>& names, std::optional<std::int64_t> sceneId = std::nullopt,
                  std::optional<QString> fixtureId = std::nullopt) {
    std::vector<Layer> layers;
    for (const QString& name : names) layers.push_back(newLayer(name));
    return api().qxrootApiEffectMixEffectMixCreate().copyWith(
        {.name = QStringLiteral("Mix"), .layers = layers, .sceneId = sceneId, .fixtureId = fixtureId});
  }
  // A failed read gives nullopt, so comparing the result with a mix fails rather than reading an
  // absent value.
  std::optional<EffectMix> stored(const QString& id) {
    auto read = engine::testing::awaitTask(api().qxrootApiEffectMixEffectMixRead(id));
    return read.failure ? std::nullopt : read.value;
  }
  std::vector<engine::EffectMixItem> library() {
    auto listed = engine::testing::awaitTask(api().qxrootApiEffectMixEffectMixList());
    EXPECT_FALSE(listed.failure);
    return listed.value.value_or(std::vector<engine::EffectMixItem>{});
  }
  // Goes through the button, because the menu is looked up only after the click. The menu is
  // hidden before the entry is triggered, so no popup is still up when the action opens its
  // dialog.
  void chooseAction(MixAction action) {
    AppPulldownButton* button = pane_->actionsButton();
    click(button->iconButton());
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->menu() && button->menu()->isVisible(); }));
    QAction* entry = button->menu()->actions().at(action);
    button->menu()->hide();
    entry->trigger();
  }
  // Waits for a dialog and then for its window to be exposed, so that clicks and keys reach it. It
  // throws because the ASSERT macros can't be used in a function that returns a value; the
  // exception fails the running test.
  static AppDialog* shownDialog() {
    AppDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor([&dialog] { return (dialog = testing::openDialog()) != nullptr; });
    if (!shown || !QTest::qWaitForWindowExposed(dialog)) throw std::runtime_error("no dialog was shown");
    return dialog;
  }
  // The dialog may be deleted while it closes. The QPointer then turns null, which counts as
  // closed, where a plain pointer would be left dangling.
  static bool closes(AppDialog* dialog) {
    QPointer<AppDialog> watched(dialog);
    return QTest::qWaitFor([&watched] { return !watched || !watched->isVisible(); });
  }
  // The keys add to what the field already holds, so the field has to start empty for `text` to be
  // the whole entry.
  static void submitText(AppDialog* dialog, const QString& text) {
    auto* content = dialog->findChild<TextInputDialog*>();
    ASSERT_NE(content, nullptr);
    QTest::keyClicks(content->field()->field(), text);
    click(content->submitButton());
  }
  // Matches the whole text of a label at any depth below `root`, whether or not the label is
  // visible.
  static bool showsLabel(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
      if (label->text() == text) return true;
    }
    return false;
  }
  // Presses the name of the row at `from`, moves it and lets it go over the row at `to`.
  void dragRow(int from, int to) {
    QWidget* grip = pane_->rows().at(static_cast<std::size_t>(from))->nameLabel();
    LayerTile* target = pane_->rows().at(static_cast<std::size_t>(to));
    const QPoint start(grip->width() / 2, grip->height() / 2);
    // Two pixels beyond Qt's drag distance, so the first move counts as a drag and not as a shaky
    // click. With a distance of 10 the pointer moves 12 pixels down.
    const QPoint nudge(0, QApplication::startDragDistance() + 2);
    // The end is in the grip's coordinates, because the grip receives every event. It lies beyond
    // the middle of the target in the direction of the drag: in a row 40 pixels high, at 30 when
    // moving down and at 10 when moving up.
    const QPoint end = grip->mapFromGlobal(target->mapToGlobal(
        QPoint(target->width() / 2, to > from ? target->height() * 3 / 4 : target->height() / 4)));
    // All four events go to the grip even when the pointer is over another row, just as Qt keeps
    // sending the mouse to the widget that was pressed.
    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, start + nudge, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseButtonRelease, end, Qt::NoButton);
  }
  // Makes the named engine operation fail with `message`. Arm it after the calls of the same
  // operation that the test needs to succeed.
  void injectFailure(const char* operation, const QString& message) {
    api().wire().wire__qxroot__api__testing__inject_failure(api().platform().cst_encode_String(operation), 0,
                                                            api().platform().cst_encode_String(message));
  }

  ToolPanelController controller_;
  // The pane opened last; chooseAction() and dragRow() act on it.
  EffectMixPane* pane_ = nullptr;
  // One whole mix for each call of the change callback, oldest first.
  std::vector<EffectMix> reports_;
};

TEST_F(EffectMixPaneTest, TheLayerListFillsThePaneUnderItsHeader) {
  for (const bool showHeader : {true, false}) {
    SCOPED_TRACE(showHeader ? "with header" : "without header");
    EffectMixPane* pane = open(mixOf({"Base"}), showHeader);
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The pane gets its height from the window's layout. Measuring before that would compare sizes
    // that are not final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->height() > 500; }, 5000));
    const QRect list(scroll->mapTo(pane, QPoint(0, 0)), scroll->size());
    // Inside the container's margin, its padding and the header only.
    const QMargins padding = FloatingContainer::kCompactPadding;
    // The 20 allows for the container's margin on both sides. The header may take 60 more in
    // height, so a pane 700 high needs a list of at least 620 with it and 680 without, less the
    // padding.
    EXPECT_GE(list.width(), pane->width() - 20 - padding.left() - padding.right());
    EXPECT_GE(list.height(), pane->height() - (showHeader ? 80 : 20) - padding.top() - padding.bottom());
    delete pane;
  }
}

TEST_F(EffectMixPaneTest, OnlyAMixOfSeveralLayersOffersRemove) {
  EffectMixPane* pane = open(mixOf({"Base"}));
  ASSERT_EQ(pane->rows().size(), 1u);
  // A lone layer has no button at all, rather than a disabled one.
  EXPECT_EQ(pane->rows()[0]->removeButton(), nullptr);

  pane->setEffectMix(mixOf({"Base", "Glow", "Spark"}));
  ASSERT_EQ(pane->rows().size(), 3u);
  QWidget* remove = pane->rows()[1]->removeButton();
  ASSERT_NE(remove, nullptr);
  click(remove);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(namesOf(reports_[0]), (std::vector<QString>{"Base", "Spark"}));
  // Removing a layer edits the same mix, so its id has to survive.
  EXPECT_EQ(reports_[0].id(), pane->effectMix().id());
  // The report is expected within the click, but the rows may be rebuilt later from the event
  // loop, so they are waited for.
  EXPECT_TRUE(QTest::qWaitFor([pane] { return pane->rows().size() == 2u; }));
}

TEST_F(EffectMixPaneTest, ANewLayerIsNamedAfterTheCountEvenWhenTheNameIsTaken) {
  EffectMixPane* pane = open(mixOf({"Base", "Layer 4", "Spark"}));
  click(pane->addLayerButton());
  // The new layer comes from an engine call that is awaited, so the report can arrive after the
  // click has returned.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.empty(); }));
  // Three layers make the new one number 3 + 1 = 4. The second layer already has that name, and
  // duplicates are allowed.
  EXPECT_EQ(namesOf(reports_.back()), (std::vector<QString>{"Base", "Layer 4", "Spark", "Layer 4"}));
  EXPECT_EQ(pane->rows().size(), 4u);
}

TEST_F(EffectMixPaneTest, DraggingTheFirstNameToTheLastPlaceMovesTheLayerThere) {
  EffectMixPane* pane = open(mixOf({"First", "Second", "Third"}));
  // Opened before the drag, so that the check below can tell whether the open state stays with the
  // position or moves with the layer.
  pane->rows()[2]->setExpanded(true);
  LayerTile* lastRow = pane->rows()[2];
  dragRow(0, 2);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(namesOf(reports_[0]), (std::vector<QString>{"Second", "Third", "First"}));
  // Rows keep their identity by position: the last row stays open and now edits the moved layer.
  EXPECT_EQ(pane->rows()[2], lastRow);
  ASSERT_TRUE(lastRow->expanded());
  EXPECT_EQ(lastRow->editor()->layer().name(), "First");
}

TEST_F(EffectMixPaneTest, RenamesALayerKeepingItsEffectAndBlend) {
  EffectMixPane* pane = open(mixOf({"Base", "Glow"}));
  // Kept from before the rename. Comparing whole layers at the end shows that nothing but the name
  // has changed.
  const Layer before = pane->effectMix().layers()[1];
  click(pane->rows()[1]->renameButton());
  AppDialog* dialog = shownDialog();
  EXPECT_TRUE(showsLabel(dialog, "Rename Layer"));
  auto* content = dialog->findChild<TextInputDialog*>();
  EXPECT_FALSE(content->submitButton()->isEnabled()) << "an empty name cannot be confirmed";
  submitText(dialog, "Halo");
  ASSERT_TRUE(closes(dialog));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].layers()[1], before.copyWith({.name = QStringLiteral("Halo")}));
}

TEST_F(EffectMixPaneTest, ALayerEditReachesTheOwnerAsTheWholeMix) {
  EffectMixPane* pane = open(mixOf({"Base", "Glow"}));
  pane->rows()[1]->setExpanded(true);
  LayerEditor* editor = pane->rows()[1]->editor();
  ASSERT_NE(editor, nullptr);
  // Entry 3 of the blend menu is dodge, so this depends on the menu's order.
  testing::choose(editor->blendDropDown(), 3);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].layers()[1].blend(), engine::Blend::dodge);
  EXPECT_EQ(reports_[0].layers()[0], pane->effectMix().layers()[0]);
}

// Mend: a re-render with the mix given before keeps an edit the owner has not answered yet.
TEST_F(EffectMixPaneTest, OnlyAMixDifferentFromTheOneGivenBeforeIsTaken) {
  const EffectMix given = mixOf({"Base", "Glow"});
  EffectMixPane* pane = open(given);
  click(pane->rows()[1]->removeButton());
  ASSERT_EQ(pane->effectMix().layers().size(), 1u);
  // The pane now holds one layer, while `given` has two. It is ignored because it equals the mix
  // given last, so the comparison must not be made with the pane's own edited mix.
  pane->setEffectMix(given);
  EXPECT_EQ(pane->effectMix().layers().size(), 1u);
  const EffectMix other = mixOf({"Other"});
  pane->setEffectMix(other);
  EXPECT_EQ(pane->effectMix(), other);
  // The one report is the removal; neither call of setEffectMix() adds another.
  EXPECT_EQ(reports_.size(), 1u) << "a given mix is not reported back";
}

TEST_F(EffectMixPaneTest, LoadingCopiesTheStoredMixUnderANewId) {
  const EffectMix library = mixOf({"Stored A", "Stored B"}).copyWith({.name = QStringLiteral("Sunset")});
  ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiEffectMixEffectMixWrite(library)).failure);
  EffectMixPane* pane = open(mixOf({"Base"}));
  chooseAction(kLoadFromLibrary);
  AppDialog* dialog = shownDialog();
  auto* content = dialog->findChild<LoadEffectMixDialog*>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->blankEntry(), nullptr);
  // The dialog takes 80 percent of the window's height, cut to whole pixels: 560 in a window 700
  // high.
  EXPECT_EQ(dialog->box()->height(), static_cast<int>(pane->window()->height() * 0.8));
  EXPECT_EQ(dialog->box()->width(), LoadEffectMixDialog::kWidth);
  // The entries are listed by the engine and appear some time after the dialog, so there is
  // nothing to click at first.
  ASSERT_TRUE(QTest::qWaitFor([content] { return !content->entries().empty(); }));
  click(content->entries()[0]);
  click(content->loadButton());
  ASSERT_TRUE(closes(dialog));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.empty(); }));
  const EffectMix& loaded = reports_.back();
  // With an id of its own, the loaded mix can be edited without touching the library's entry,
  // which is read back below to show it is unchanged.
  EXPECT_NE(loaded.id(), library.id());
  EXPECT_EQ(loaded.name(), "Sunset");
  EXPECT_EQ(loaded.layers(), library.layers());
  EXPECT_EQ(pane->effectMix(), loaded);
  EXPECT_EQ(stored(library.id()), library);
}

TEST_F(EffectMixPaneTest, AFailedReadOnLoadChangesNothing) {
  const EffectMix library = mixOf({"Stored"});
  ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiEffectMixEffectMixWrite(library)).failure);
  const EffectMix given = mixOf({"Base"});
  EffectMixPane* pane = open(given);
  chooseAction(kLoadFromLibrary);
  AppDialog* dialog = shownDialog();
  auto* content = dialog->findChild<LoadEffectMixDialog*>();
  ASSERT_TRUE(QTest::qWaitFor([content] { return !content->entries().empty(); }));
  // Armed only once the entries are listed, so the failure meets the read that the load button
  // starts.
  injectFailure("effect_mix__effect_mix_read", "unreadable");
  click(content->entries()[0]);
  click(content->loadButton());
  ASSERT_TRUE(closes(dialog));
  // There is no event to wait for when nothing should happen. Pending work is let through first,
  // or the checks below would pass merely by being early.
  testing::settle();
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(pane->effectMix(), given);
  EXPECT_EQ(testing::openDialog(), nullptr);
}

TEST_F(EffectMixPaneTest, SaveToLibraryAsStoresTheLayersWithoutSceneOrFixture) {
  // Scene and fixture are set here so that their absence from the stored mix means something.
  const EffectMix given = mixOf({"Base", "Glow"}, 7, QStringLiteral("fixture-1"));
  EffectMixPane* pane = open(given);
  // The new entry is found by comparing with this list, since its id is not known and its name
  // need not be unique.
  const std::vector<engine::EffectMixItem> before = library();
  chooseAction(kSaveToLibraryAs);
  AppDialog* dialog = shownDialog();
  EXPECT_TRUE(showsLabel(dialog, "Save to Library As"));
  auto* content = dialog->findChild<TextInputDialog*>();
  EXPECT_EQ(content->submitButton()->text(), AppLocalizations::of(*pane).saveButtonLabel());
  submitText(dialog, "Mix");
  ASSERT_TRUE(closes(dialog));
  std::optional<engine::EffectMixItem> saved;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const engine::EffectMixItem& item : library()) {
      if (std::find(before.begin(), before.end(), item) == before.end()) saved = item;
    }
    return saved.has_value();
  }));
  EXPECT_EQ(saved->name, "Mix") << "a name another mix has is written as entered";
  const std::optional<EffectMix> written = stored(saved->id);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->layers(), given.layers());
  EXPECT_FALSE(written->sceneId());
  EXPECT_FALSE(written->fixtureId());
  // Saving writes a separate mix: the pane keeps its scene and fixture, and its owner hears of no
  // change.
  EXPECT_EQ(pane->effectMix(), given);
  EXPECT_TRUE(reports_.empty());
}

// Mend: the write is awaited and its failure shown with the engine's text, as it is: the text may
// hold anything.
TEST_F(EffectMixPaneTest, AFailedSaveToLibraryShowsTheEnginesText) {
  EffectMixPane* pane = open(mixOf({"Base"}));
  const std::vector<engine::EffectMixItem> before = library();
  // The markup at the end would look different if the alert treated the message as rich text.
  const QString message = QStringLiteral("disk full ") + testing::kMarkupName;
  injectFailure("effect_mix__effect_mix_write", message);
  chooseAction(kSaveToLibraryAs);
  AppDialog* prompt = shownDialog();
  submitText(prompt, "Mine");
  // The prompt must be gone before the next shownDialog(), which could otherwise return it in
  // place of the alert.
  ASSERT_TRUE(closes(prompt));
  AppDialog* alert = shownDialog();
  EXPECT_TRUE(showsLabel(alert, "Save failed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(testing::showsAsItIs(*alert, message)); }))
      << testing::showsAsItIs(*alert, message).message();
  alert->reject();
  ASSERT_TRUE(closes(alert));
  EXPECT_EQ(library(), before);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(pane->effectMix().layers().size(), 1u);
}

TEST_F(EffectMixPaneTest, WithoutHeaderOnlyTheLayersShow) {
  EffectMixPane* pane = open(mixOf({"Base", "Glow"}), false);
  // Both buttons are null without the header, so chooseAction() can't be used on such a pane.
  EXPECT_EQ(pane->addLayerButton(), nullptr);
  EXPECT_EQ(pane->actionsButton(), nullptr);
  EXPECT_EQ(pane->rows().size(), 2u);
}

}  // namespace
}  // namespace glowmere
