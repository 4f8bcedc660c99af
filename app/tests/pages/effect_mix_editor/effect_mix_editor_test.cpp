#include "pages/effect_mix_editor/effect_mix_editor.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/curve_editor.h"
#include "editors/editors_test_support.h"
#include "editors/effect_color_editor.h"
#include "editors/effect_parameter_color.h"
#include "editors/effect_parameter_editor.h"
#include "editors/plot_padding.h"
#include "editors/preview_fixture.h"
#include "editors/signal_history.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/filter_panel.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"
#include "pages/page_harness.h"

namespace glowmere {
namespace {

using engine::EffectMix;
using engine::Layer;
using engine::testing::awaitTask;
using engine::testing::awaitVoid;
using testing::buttonLabelled;
using testing::openDialog;

constexpr int kPatience = 30000;

// Scrolls the widget into view, so a click at its place reaches it.
void reveal(QWidget* widget) {
  // Goes up the whole parent chain because scroll areas can be nested, and each one has to bring
  // the widget into its own view.
  for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(above)) scroll->ensureWidgetVisible(widget);
  }
  // Lets the scrolling take effect before the caller clicks at the widget's place.
  QCoreApplication::processEvents();
}

bool shown(QWidget* trigger) {
  // A trigger that has no panel counts as not shown, so the same check serves before a pane was
  // opened and after it was closed.
  const auto panel = ToolPanel::of(trigger);
  return panel && panel->isShown();
}

// The effect-mix editor on the engine stand-in, over one stored mix, under a silent signal
// history (its filter panes read it) in the page harness.
class EffectMixEditorTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    // The preview draws with GL; its driver stays loaded so the leak check can read its frames.
    testing::holdGlDriver();
    scheme_ = api().qxrootApiEffectColorEffectColorSchemeCreate();
    auto black = awaitTask(api().qxrootApiEffectColorEffectColorFromRgb(0, 0, 0));
    ASSERT_FALSE(black.failure);
    const engine::Effect tinted = api().qxrootApiEffectEffectCreate().copyWith(
        {.parameters = std::vector{engine::EffectParameter::color(QStringLiteral("Tint"), *black.value)}});
    auto filter = awaitTask(api().qxrootApiTransformLayerTransformCreate(engine::CurveParameters::custom()));
    ASSERT_FALSE(filter.failure);
    // A band filter: the ends of its curve may move.
    const engine::LayerTransform band =
        filter.value->copyWith({.binding = engine::Binding::eqLow(engine::EqBindingOption::instant)});
    // The first layer can open both a filter pane and a colour pane. The second has only a name,
    // and is the one removeSecondLayer() takes away.
    stored_ = api().qxrootApiEffectMixEffectMixCreate().copyWith(
        {.name = QStringLiteral("Pulse"),
         .layers = std::vector{newLayer(QStringLiteral("Base"))
                                   .copyWith({.effect = std::optional<engine::Effect>(tinted),
                                              .transforms = std::vector{band}}),
                               newLayer(QStringLiteral("Top"))}});
    ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixWrite(stored_)).failure);

    harness_ = std::make_unique<testing::PageHarness>(api(), QLocale(QLocale::English));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    editor_ = new EffectMixEditor({api(), api(), api(), api(), api()}, params(stored_));
    column->addWidget(editor_);
    // The history wraps the body that holds the editor, so deleting history_ in TearDown destroys
    // the editor with it; editor_ must not be deleted separately.
    history_ = new SignalHistory(body, driven_.engine, driven_.seams());
    harness_->mount(history_);
    // Room for an open layer with its parameter and filter entries.
    harness_->window()->resize(1200, 1000);
    harness_->clearGuard();
    // The strip's engine preview is made once its width is known, and then shows the mix.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return editor_->preview()->fixed() && editor_->preview()->fixed()->lightCount() > 0; },
        kPatience));
  }
  void TearDown() override {
    if (openDialog()) openDialog()->reject();
    // The editor clears its guard on the navigation holder, which must still be there.
    delete history_;
    harness_.reset();
    testing::settle();
    EXPECT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  EffectMixEditor::Params params(const EffectMix& mix) {
    return {.effectMix = mix, .colorScheme = scheme_, .onChanged = [this](const EffectMix& changed) {
              informed_.push_back(changed);
            }};
  }
  Layer newLayer(const QString& name) {
    auto created = awaitTask(api().qxrootApiEffectMixLayerCreate());
    EXPECT_FALSE(created.failure);
    return created.value->copyWith({.name = name});
  }
  // A failed read gives an empty optional, so a comparison with a mix fails and no missing value
  // is read.
  std::optional<EffectMix> storedMix() {
    auto read = awaitTask(api().qxrootApiEffectMixEffectMixRead(stored_.id()));
    return read.failure ? std::nullopt : read.value;
  }
  LayerEditor* expandFirstLayer() {
    LayerTile* row = editor_->effectMixPane()->rows().front();
    // Clicks only while the row is closed, so the helpers below can call this repeatedly without
    // changing a row that is already open.
    if (!row->expanded()) QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([row] { return row->editor() != nullptr && row->editor()->isVisible(); }));
    return row->editor();
  }
  // Opens the first layer's filter pane and answers its curve editor once it is built.
  CurveEditor* openFilterPane() {
    FilterPanel* entry = expandFirstLayer()->filterPanels().front();
    QWidget* trigger = entry->builder()->trigger();
    reveal(trigger);
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    // The pane and then its curve editor appear some time after the click, so both are waited for.
    // Callers still have to check the result for null.
    EXPECT_TRUE(QTest::qWaitFor([entry] { return entry->pane() && entry->pane()->curveEditor(); }));
    return entry->pane() ? entry->pane()->curveEditor() : nullptr;
  }
  // The pointer comes over the first point of the first filter's curve, presses it and drags it up.
  void dragFirstKeyUp(CurveEditor* curve) {
    // Comes from the stored mix, so the computed position fits only a curve that has not been
    // edited yet.
    const engine::Key& key = stored_.layers().front().transforms().front().curve().field0().front();
    const PlotPadding padding;
    // Turns curve coordinates into widget pixels. A t from 0 to 1 runs from the left padding to
    // the right one, so 0.5 is halfway between them. The value is subtracted because widget y
    // grows downwards: 0 lies at the bottom of the plot and 1 at its top.
    auto at = [curve, &padding](double t, double value) {
      return QPointF(
          padding.left + t * (curve->width() - padding.left - padding.right),
          curve->height() - padding.bottom - value * (curve->height() - padding.top - padding.bottom));
    };
    testing::sendMouse(curve, QEvent::MouseMove, at(key.t, key.value), Qt::NoButton, Qt::NoButton);
    testing::sendMouse(curve, QEvent::MouseButtonPress, at(key.t, key.value), Qt::LeftButton, Qt::LeftButton);
    // Each step covers a fifth of the way to 0.9 at an unchanged t: a point at 0.4 would pass 0.5,
    // 0.6, 0.7 and 0.8 before it reaches 0.9.
    for (int step = 1; step <= 5; ++step) {
      testing::sendMouse(curve, QEvent::MouseMove, at(key.t, key.value + (0.9 - key.value) * step / 5),
                         Qt::NoButton, Qt::LeftButton);
    }
    testing::sendMouse(curve, QEvent::MouseButtonRelease, at(key.t, 0.9), Qt::LeftButton, Qt::NoButton);
  }
  QWidget* filterTrigger() { return expandFirstLayer()->filterPanels().front()->builder()->trigger(); }
  QWidget* colorTrigger() {
    // The first layer's only parameter is the colour one. Should another view be found, the helper
    // reports a failure and returns null, which the caller has to check.
    auto* view = dynamic_cast<EffectParameterColor*>(expandFirstLayer()->parameterEditors().front()->view());
    EXPECT_NE(view, nullptr);
    return view ? view->colorEditor()->paneBuilder()->trigger() : nullptr;
  }
  // An edit of the mix through its layer list: the second layer removed.
  void removeSecondLayer() {
    const std::size_t before = editor_->editor().historySize();
    QTest::mouseClick(editor_->effectMixPane()->rows().at(1)->removeButton(), Qt::LeftButton);
    // The click must add exactly one undo step, and at once; tests use this as their quick way to
    // a dirty editor.
    ASSERT_EQ(editor_->editor().historySize(), before + 1);
  }
  const std::optional<EffectMix>& previewed() const {
    // fixed() is null until the preview has been made. SetUp waits for that, so tests may call
    // this without a check of their own.
    return editor_->preview()->fixed()->params().effectMix;
  }
  // The preview has sent its latest mix to the engine.
  bool previewSettled() {
    return QTest::qWaitFor([this] { return !editor_->preview()->fixed()->timerPending(); }, kPatience);
  }

  engine::EffectColorScheme scheme_{QString(), QString(), {}};
  EffectMix stored_{QString(), QString(), {}, std::nullopt, std::nullopt};
  // The signal history is built on this object's engine and seams, so it has to stay alive until
  // TearDown has deleted history_.
  testing::DrivenHistory driven_;
  std::unique_ptr<testing::PageHarness> harness_;
  SignalHistory* history_ = nullptr;
  EffectMixEditor* editor_ = nullptr;
  std::vector<EffectMix> informed_;
};

// An untouched editor shows exactly the stored mix in its preview and offers neither Undo nor
// Save.
TEST_F(EffectMixEditorTest, ShowsTheMixWithoutTheHeaderBesideItsPreview) {
  EXPECT_EQ(editor_->titlePane()->nameLabel()->text(), QStringLiteral("Pulse"));
  EXPECT_EQ(editor_->effectMixPane()->addLayerButton(), nullptr);
  EXPECT_EQ(editor_->effectMixPane()->actionsButton(), nullptr);
  EXPECT_EQ(editor_->effectMixPane()->rows().size(), 2U);
  EXPECT_EQ(editor_->effectMixPane()->parentWidget()->width(), 300);
  EXPECT_EQ(editor_->preview()->fixed()->height(), 20);
  EXPECT_EQ(previewed(), stored_);
  EXPECT_FALSE(editor_->titlePane()->undoButton()->isEnabled());
  EXPECT_FALSE(editor_->titlePane()->saveButton()->isEnabled());
}

// A curve drag is reported 500 ms after its last movement, as one edit the preview shows; Undo
// brings the stored mix back into the preview, and the page hears of both.
TEST_F(EffectMixEditorTest, AFilterDragBecomesOneUndoStepShownInThePreview) {
  CurveEditor* curve = openFilterPane();
  ASSERT_NE(curve, nullptr);
  // The drag computes its pixels from the size of the curve editor, so it has to wait until the
  // widget is visible and wide enough.
  ASSERT_TRUE(QTest::qWaitFor([curve] { return curve->isVisible() && curve->width() > 100; }));
  dragFirstKeyUp(curve);
  EXPECT_EQ(editor_->editor().historySize(), 0U) << "the drag is reported after the delay";

  ASSERT_TRUE(QTest::qWaitFor([this] { return editor_->editor().historySize() == 1; }, kPatience));
  ASSERT_EQ(informed_.size(), 1U);
  EXPECT_NE(informed_.back().layers().front().transforms(), stored_.layers().front().transforms());
  ASSERT_TRUE(previewSettled());
  EXPECT_EQ(previewed(), editor_->effectMix());

  QTest::mouseClick(editor_->titlePane()->undoButton(), Qt::LeftButton);
  // Undo is reported without a delay, so the second entry is expected directly after the click.
  ASSERT_EQ(informed_.size(), 2U);
  EXPECT_EQ(informed_.back(), stored_);
  ASSERT_TRUE(previewSettled());
  EXPECT_EQ(previewed(), stored_);
  // The mix equals the stored one again, yet the editor stays dirty: undoing does not count as
  // having saved.
  EXPECT_TRUE(editor_->editor().dirty());
}

// The filter pane floats above the window, yet its waiting drag belongs to the editor that opened
// it: saving or leaving right after the drag stores the drag.
class EffectMixEditorLeavingTest : public EffectMixEditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EffectMixEditorLeavingTest, AFilterDragStillWaitingIsStored) {
  const bool throughGuard = GetParam();
  // Save is enabled by an earlier edit; leaving asks even about the waiting drag alone.
  if (!throughGuard) removeSecondLayer();
  CurveEditor* curve = openFilterPane();
  ASSERT_NE(curve, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([curve] { return curve->isVisible() && curve->width() > 100; }));
  dragFirstKeyUp(curve);
  // Makes sure the delay is still running; once the drag had been reported, the rest would no
  // longer test a waiting one.
  ASSERT_TRUE(editor_->pendingReports().any()) << "the drag waits under the editor";

  if (throughGuard) {
    ASSERT_TRUE(harness_->navigation().navigationGuard);
    auto leaving = harness_->navigation().requestNavigation();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
    QTest::mouseClick(buttonLabelled(openDialog(), QStringLiteral("Save")), Qt::LeftButton);
    ASSERT_TRUE(testing::finishes(leaving));
  } else {
    // Pressed without waiting for the drag's report, so Save itself has to collect it before it
    // writes.
    QTest::mouseClick(editor_->titlePane()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editor_->editor().dirty(); }, kPatience));
  }
  const std::optional<EffectMix> stored = storedMix();
  ASSERT_TRUE(stored);
  // The first check shows that the drag reached the store, the second that the editor holds the
  // same mix and nothing more.
  EXPECT_NE(stored->layers().front().transforms(), stored_.layers().front().transforms());
  EXPECT_EQ(stored, editor_->effectMix());
}

// Bool() runs the test once with false and once with true. The names take the place of the index
// in the test's name and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SaveAndGuard, EffectMixEditorLeavingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "LeavingThroughTheGuard" : "TheSaveButton";
                         });

TEST_F(EffectMixEditorTest, APreviewTapClosesAColourPaneButNotAFilterPane) {
  ASSERT_NE(openFilterPane(), nullptr);
  // The layer is already expanded, so looking up the two triggers leaves it and the open pane as
  // they are.
  QWidget* filter = filterTrigger();
  QWidget* color = colorTrigger();
  ASSERT_NE(color, nullptr);
  reveal(color);
  QTest::mouseClick(color, Qt::LeftButton, {}, color->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([color] { return shown(color); }));
  // Both panes have to be open before the tap, or their state after it would prove nothing.
  ASSERT_TRUE(shown(filter));

  QWidget* area = editor_->previewArea();
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(QTest::qWaitFor([color] { return !shown(color); }));
  // Checked after the colour pane has closed, when the tap has certainly been handled.
  EXPECT_TRUE(shown(filter));
}

TEST_F(EffectMixEditorTest, SaveStoresTheMixWithoutTellingThePageOrChangingThePreview) {
  removeSecondLayer();
  ASSERT_EQ(informed_.size(), 1U);
  ASSERT_TRUE(previewSettled());
  // Read only after the preview has settled; an update still pending from the removal would
  // otherwise be counted against the save.
  const int updates = editor_->preview()->fixed()->updates();
  const EffectMix edited = editor_->effectMix();

  QTest::mouseClick(editor_->titlePane()->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !editor_->editor().dirty(); }, kPatience));
  EXPECT_EQ(storedMix(), edited);
  // The one entry comes from the removal, so the save added none.
  EXPECT_EQ(informed_.size(), 1U);
  EXPECT_FALSE(harness_->navigation().navigationGuard);
  EXPECT_EQ(previewed(), edited);
  EXPECT_FALSE(editor_->preview()->fixed()->timerPending());
  EXPECT_EQ(editor_->preview()->fixed()->updates(), updates);
  EXPECT_TRUE(editor_->titlePane()->undoButton()->isEnabled()) << "the history outlives a save";
}

TEST_F(EffectMixEditorTest, AFailedSaveKeepsTheEditorDirtyAndGuarded) {
  removeSecondLayer();
  // Makes the engine's mix write fail with "disk full". The name has to match the call that save()
  // makes, or the save would succeed.
  api().wire().wire__qxroot__api__testing__inject_failure(
      api().platform().cst_encode_String("effect_mix__effect_mix_write"), 0,
      api().platform().cst_encode_String("disk full"));
  // Awaited directly, because the failure can be read from the task's result, which a click on the
  // button does not hand back.
  EXPECT_TRUE(awaitVoid(editor_->save()).failure);
  EXPECT_TRUE(editor_->editor().dirty());
  EXPECT_TRUE(editor_->titlePane()->saveButton()->isEnabled());
  EXPECT_TRUE(harness_->navigation().navigationGuard);
  EXPECT_EQ(storedMix(), stored_);
}

// Don't Save leaves the stored mix alone; Save in the alert writes it without telling the page.
TEST_F(EffectMixEditorTest, TheAlertSavesOnlyWhenAskedTo) {
  removeSecondLayer();
  ASSERT_TRUE(harness_->navigation().navigationGuard);
  auto discarding = harness_->navigation().navigationGuard();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
  QTest::mouseClick(buttonLabelled(openDialog(), QStringLiteral("Don't Save")), Qt::LeftButton);
  ASSERT_TRUE(testing::finishes(discarding));
  EXPECT_EQ(storedMix(), stored_);

  // Don't Save has not taken the guard away: calling it once more brings the question up again,
  // this time to be answered with Save.
  auto saving = harness_->navigation().navigationGuard();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }));
  QTest::mouseClick(buttonLabelled(openDialog(), QStringLiteral("Save")), Qt::LeftButton);
  ASSERT_TRUE(testing::finishes(saving));
  EXPECT_EQ(storedMix(), editor_->effectMix());
  // The one entry is the removal itself; neither answer tells the page anything.
  EXPECT_EQ(informed_.size(), 1U);
}

TEST_F(EffectMixEditorTest, ANewNameFromThePageIsTakenAloneAndAnotherMixStartsOver) {
  removeSecondLayer();
  const EffectMix edited = editor_->effectMix();
  // The page passes the stored two layers along with the new name, yet the editor keeps its edited
  // layers: for the same mix only the name is taken over.
  editor_->setParams(params(stored_.copyWith({.name = QStringLiteral("Club")})));
  EXPECT_EQ(editor_->titlePane()->nameLabel()->text(), QStringLiteral("Club"));
  EXPECT_EQ(editor_->effectMix().layers(), edited.layers());
  EXPECT_TRUE(editor_->editor().dirty());
  QTest::mouseClick(editor_->titlePane()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(editor_->effectMix().name(), QStringLiteral("Club")) << "Undo cannot bring the old name back";
  // Undo still works after the renaming and brings the removed layer back, under the new name.
  EXPECT_EQ(editor_->effectMix().layers(), stored_.layers());

  const EffectMix other = api().qxrootApiEffectMixEffectMixCreate().copyWith(
      {.name = QStringLiteral("Other"), .layers = std::vector{newLayer(QStringLiteral("Only"))}});
  // A newly created mix is taken over whole. The history, the dirty flag and the guard of the
  // former mix go with it, and the layer list and the preview have to follow, which is why each is
  // checked.
  editor_->setParams(params(other));
  EXPECT_EQ(editor_->effectMix(), other);
  EXPECT_FALSE(editor_->editor().dirty());
  EXPECT_FALSE(editor_->titlePane()->undoButton()->isEnabled());
  EXPECT_FALSE(harness_->navigation().navigationGuard);
  ASSERT_EQ(editor_->effectMixPane()->rows().size(), 1U);
  EXPECT_EQ(editor_->effectMixPane()->effectMix(), other);
  ASSERT_TRUE(previewSettled());
  EXPECT_EQ(previewed(), other);
}

}  // namespace
}  // namespace glowmere
