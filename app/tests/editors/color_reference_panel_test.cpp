#include "editors/color_reference_panel.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/selectable_color_box.h"

namespace glowmere {
namespace {

using engine::ColorModifier;
using engine::ColorReference;
using engine::ColorRole;

// The panel on a scheme of the engine stand-in, which resolves every swatch.
class ColorReferencePanelTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }
  // Undoes the set-up in reverse order, with the panel going first because it holds the api.
  void TearDown() override {
    panel_.reset();
    EXPECT_FALSE(engine::testing::awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // Shows a fresh panel in place of an earlier one. Its choices collect in reports_.
  void open(const ColorReference& reference) {
    panel_ = std::make_unique<ColorReferencePanel>(
        api(), api().qxrootApiEffectColorEffectColorSchemeCreate(), reference,
        [this](const ColorReference& chosen) { reports_.push_back(chosen); });
    panel_->resize(170, 255);
    panel_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
  }

  // The null check stops the helper before the click, but a failed ASSERT here does not end the
  // calling test.
  void tap(ModifierSwatch group, std::size_t index) {
    SelectableColorBox* box = panel_->swatch(group, index);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
  }

  std::vector<ColorReference> reports_;
  std::unique_ptr<ColorReferencePanel> panel_;
};

TEST_F(ColorReferencePanelTest, WithoutModifierMarksNone) {
  open(ColorReference(ColorRole::secondary));
  EXPECT_TRUE(panel_->swatch(ModifierSwatch::none, 0)->marked());
  EXPECT_FALSE(panel_->swatch(ModifierSwatch::saturation, 0)->marked());
}

TEST_F(ColorReferencePanelTest, APickIsReportedAtOnceAndNoneDropsTheCarriedValue) {
  open(ColorReference(ColorRole::primary, ColorModifier{0.6, std::nullopt, std::nullopt}));
  tap(ModifierSwatch::complementary, 3);
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_EQ(reports_[0].role(), ColorRole::primary);
  EXPECT_EQ(reports_[0].modifier()->hue, 180);
  // The pick sets hue and saturation, while the value 0.6 comes over from the opening reference.
  EXPECT_EQ(reports_[0].modifier()->value, 0.6);
  EXPECT_TRUE(panel_->swatch(ModifierSwatch::complementary, 3)->marked());
  EXPECT_FALSE(panel_->swatch(ModifierSwatch::none, 0)->marked());

  // The owner hands the choice back; the search finds the same swatch again.
  panel_->setReference(reports_[0]);
  EXPECT_EQ(panel_->mark(), (ColorReferenceSwatches::Mark{ModifierSwatch::complementary, 3}));

  tap(ModifierSwatch::none, 0);
  ASSERT_EQ(reports_.size(), 2U);
  // Equality with a bare reference shows that the whole modifier is gone, the carried 0.6
  // included.
  EXPECT_EQ(reports_[1], ColorReference(ColorRole::primary));
  EXPECT_TRUE(panel_->swatch(ModifierSwatch::none, 0)->marked());
}

}  // namespace
}  // namespace glowmere
