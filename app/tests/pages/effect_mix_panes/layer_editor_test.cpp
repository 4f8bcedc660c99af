/*
 * Drives the layer editor through its own widgets and checks what it shows and what it reports.
 * The fixture builds an editor on the engine's API, and the editor's callback appends each
 * reported layer to a list that the tests read back. Effects are listed, read and embedded by
 * coroutines, so tests wait for the effect list before they choose from it, and for a report after
 * the choice. One test puts a mock in place of the effect API to decide the order in which two
 * replies arrive.
 */
#include "pages/effect_mix_panes/layer_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <vector>

#include "bridge/mock_engine.h"
#include "editors/effect_parameter_editor.h"
#include "editors/effect_parameter_view.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/effect_mix_panes/effect_mix_test_support.h"
#include "pages/effect_mix_panes/filter_panel.h"

namespace glowmere {
namespace {

using engine::Effect;
using engine::EffectItem;
using engine::Layer;

// Finds the label by object name inside the drop-down's button. The button's type depends on T, so
// findChild needs the template keyword to parse. A missing label gives an empty string, which
// fails the caller's comparison instead of dereferencing null.
template <typename T>
QString shownLabel(AppDropDown<T>* dropDown) {
  const auto* label = dropDown->button()->template findChild<ElidedLabel*>(QStringLiteral("dropdownLabel"));
  return label ? label->text() : QString();
}

// Holds its reply back until the gate emits opened. The effect is taken by value so that the
// coroutine's frame owns it while suspended; the gate is only pointed to and must outlive the
// wait. An emission before the wait begins is not remembered.
QCoro::Task<Effect> effectWhenOpen(testing::Gate* gate, Effect effect) {
  co_await qCoro(gate, &testing::Gate::opened);
  co_return effect;
}
// Has no suspension point, so the task is already complete when the caller receives it.
QCoro::Task<Effect> effectNow(Effect effect) {
  co_return effect;
}
QCoro::Task<std::vector<EffectItem>> itemsNow(std::vector<EffectItem> items) {
  co_return items;
}

class LayerEditorTest : public testing::EffectMixTest {
 protected:
  // Only the effect calls go to the given API; colors, transforms and mixes still come from api().
  // Reports are recorded and not handed back, so a test that plays the owner calls setLayer
  // itself.
  LayerEditor* open(const Layer& layer, engine::EffectApi* effects = nullptr) {
    auto* editor = new LayerEditor(
        {.effects = effects ? *effects : api(), .colors = api(), .transforms = api(), .mixes = api()},
        api().qxrootApiEffectColorEffectColorSchemeCreate(), layer, &controller_, body_,
        [this](const Layer& l) { reports_.push_back(l); });
    show(editor);
    return editor;
  }
  Layer newLayer() {
    auto created = engine::testing::awaitTask(api().qxrootApiEffectMixLayerCreate());
    EXPECT_FALSE(created.failure);
    return *created.value;
  }
  // A Library effect of that name with one integer parameter, stored.
  Effect storedEffect(const QString& name) {
    Effect effect = api().qxrootApiEffectEffectCreate().copyWith(
        {.name = name, .parameters = std::vector{engine::EffectParameter::integer("Count", 1, 0, 10)}});
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiEffectEffectWrite(effect)).failure);
    return effect;
  }
  // The list arrives after the editor is built. An empty library would run into the timeout, so at
  // least one effect must be stored or mocked beforehand.
  void waitForEffects(LayerEditor* editor) {
    ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->effects().empty(); }));
  }

  ToolPanelController controller_;
  std::vector<Layer> reports_;
};

TEST_F(LayerEditorTest, ALayerWithoutEffectOrFiltersShowsBlendAndTheFilterSection) {
  // Effect and transforms are both emptied explicitly, so the test does not depend on what a newly
  // created layer holds.
  Layer layer = newLayer().copyWith(
      {.effect = std::optional<Effect>(), .transforms = std::vector<engine::LayerTransform>{}});
  LayerEditor* editor = open(layer);
  // isVisibleTo asks whether the widget itself is hidden within the editor, whatever the state of
  // the windows above it.
  EXPECT_FALSE(editor->effectDropDown()->isVisibleTo(editor));
  EXPECT_EQ(shownLabel(editor->blendDropDown()), "Normal");
  EXPECT_TRUE(editor->parameterEditors().empty());
  EXPECT_TRUE(editor->filterPanels().empty());
  EXPECT_TRUE(editor->addFilterButton()->isVisible());
}

TEST_F(LayerEditorTest, AnEmbeddedEffectShowsItsLibraryEntryAndItsParameterValues) {
  const Effect library = storedEffect("Sparkle");
  auto embedded = engine::testing::awaitTask(api().qxrootApiEffectEffectEmbed(library));
  ASSERT_FALSE(embedded.failure);
  // Guards the premise of the test: the copy has to name the stored effect as its origin.
  ASSERT_EQ(embedded.value->embeddedFrom(), library.id());
  LayerEditor* editor = open(newLayer().copyWith({.effect = std::optional<Effect>(*embedded.value)}));
  waitForEffects(editor);
  EXPECT_TRUE(editor->effectDropDown()->isVisibleTo(editor));
  EXPECT_EQ(shownLabel(editor->effectDropDown()), "Sparkle");
  ASSERT_EQ(editor->parameterEditors().size(), 1u);
  EXPECT_EQ(editor->parameterEditors()[0]->view()->parameter(), library.parameters()[0]);
}

TEST_F(LayerEditorTest, ChoosingAnEffectGivesTheLayerAnEmbeddedCopy) {
  const Effect library = storedEffect("Sparkle");
  LayerEditor* editor = open(newLayer());
  waitForEffects(editor);
  // The stored effect is looked up by id because its place in the library is not assumed. Its
  // offset then serves as the drop-down index, so this relies on the drop-down listing effects()
  // in the same order.
  const auto position = std::find_if(editor->effects().begin(), editor->effects().end(),
                                     [&](const EffectItem& item) { return item.id == library.id(); });
  ASSERT_NE(position, editor->effects().end());
  testing::choose(editor->effectDropDown(), static_cast<int>(position - editor->effects().begin()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.empty(); }));
  ASSERT_TRUE(reports_.back().effect());
  EXPECT_EQ(reports_.back().effect()->embeddedFrom(), library.id());
  EXPECT_EQ(reports_.back().effect()->parameters(), library.parameters());
}

// Mend: of two quick choices the later one wins, also when the earlier reply comes last.
TEST_F(LayerEditorTest, TheLaterOfTwoQuickEffectChoicesWins) {
  ::testing::NiceMock<engine::testing::MockEngine> effects;
  testing::Gate firstReply;
  // Both effects are created but not written to the store; the mock alone lists and reads them.
  const Effect first = api().qxrootApiEffectEffectCreate().copyWith({.name = QStringLiteral("First")});
  const Effect second = api().qxrootApiEffectEffectCreate().copyWith({.name = QStringLiteral("Second")});
  // The order here fixes the indexes used below: 0 is First, 1 is Second.
  ON_CALL(effects, qxrootApiEffectEffectList()).WillByDefault([&] {
    EffectItem firstItem;
    firstItem.id = first.id();
    firstItem.name = first.name();
    EffectItem secondItem;
    secondItem.id = second.id();
    secondItem.name = second.name();
    return itemsNow({firstItem, secondItem});
  });
  ON_CALL(effects, qxrootApiEffectEffectRead(first.id())).WillByDefault([&](const QString&) {
    return effectWhenOpen(&firstReply, first);
  });
  ON_CALL(effects, qxrootApiEffectEffectRead(second.id())).WillByDefault([&](const QString&) {
    return effectNow(second);
  });
  // The copy gets an id of its own and keeps the source's id in embeddedFrom, which is how the
  // last check tells the two choices apart.
  ON_CALL(effects, qxrootApiEffectEffectEmbed(::testing::_)).WillByDefault([](const Effect& effect) {
    return effectNow(effect.copyWith({.id = effect.id() + "-embedded", .embeddedFrom = effect.id()}));
  });
  LayerEditor* editor = open(newLayer(), &effects);
  waitForEffects(editor);
  // The first choice leaves its read suspended at the gate, while the second can run through read
  // and embed at once.
  testing::choose(editor->effectDropDown(), 0);
  testing::choose(editor->effectDropDown(), 1);
  // The second choice must have been reported before the gate opens, or the replies would not
  // arrive in reverse order.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.empty(); }));
  firstReply.open();
  // Lets whatever the late reply queued run before counting. A report for First would make the
  // size 2.
  QCoreApplication::processEvents();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].effect()->embeddedFrom(), second.id());
}

TEST_F(LayerEditorTest, AddsAndRemovesFilters) {
  // Starting from no transforms makes the added filter index 0 and the expected counts exact.
  Layer layer = newLayer().copyWith({.transforms = std::vector<engine::LayerTransform>{}});
  LayerEditor* editor = open(layer);
  QTest::mouseClick(editor->addFilterButton(), Qt::LeftButton, {},
                    editor->addFilterButton()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.empty(); }));
  ASSERT_EQ(reports_.back().transforms().size(), 1u);
  EXPECT_EQ(reports_.back().transforms()[0].curveParameters(), engine::CurveParameters::custom());
  ASSERT_EQ(editor->filterPanels().size(), 1u);
  QWidget* remove = editor->removeFilterButton(0);
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  // No wait here, unlike after adding: the report and the removal of the panel are expected by the
  // time the click returns.
  EXPECT_TRUE(reports_.back().transforms().empty());
  EXPECT_TRUE(editor->filterPanels().empty());
}

TEST_F(LayerEditorTest, BlendGoesToTheOwnerAndShowsWhenGivenBack) {
  LayerEditor* editor = open(newLayer());
  testing::choose(editor->blendDropDown(), 3);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].blend(), engine::Blend::dodge);
  // The choice only goes out through the callback. The editor's own layer stays at normal until
  // the owner passes the new one to setLayer.
  EXPECT_EQ(editor->layer().blend(), engine::Blend::normal);
  editor->setLayer(reports_[0]);
  EXPECT_EQ(shownLabel(editor->blendDropDown()), "Dodge");
}

}  // namespace
}  // namespace glowmere
