/*
 * Checks the palette editor, which holds one colour editor per row, and the parameter editor that
 * picks a view for the kind of parameter. Tests add, remove and recolour rows by clicks and
 * compare the whole reported palette, since a change to one row reports the full list. Role picks
 * wait before they are reported, so the later tests check what happens to a waiting pick: removing
 * its row drops it, while setting a scheme delivers it before the view is rebuilt.
 */
#include "editors/effect_parameter_palette.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <vector>

#include "editors/effect_boolean.h"
#include "editors/effect_color_editor.h"
#include "editors/effect_parameter_color.h"
#include "editors/effect_parameter_editor.h"
#include "editors/effect_parameter_numeric.h"
#include "editors/parameter_editor_fixture.h"
#include "editors/parameter_name_row.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {
namespace {

using engine::ColorReference;
using engine::ColorRole;
using engine::EffectColor;
using engine::EffectParameter;

// The index becomes the red channel, which gives each row its own colour, so a test can tell which
// row moved or went. Indexes above 255 would wrap and repeat colours.
EffectColor rgb(int i) {
  return EffectColor::rgbColor({static_cast<std::uint8_t>(i), 0, 0});
}
std::vector<EffectColor> rgbs(int count) {
  std::vector<EffectColor> colors;
  for (int i = 0; i < count; ++i) colors.push_back(rgb(i));
  return colors;
}
EffectParameter palette(std::vector<EffectColor> colors) {
  return EffectParameter::palette(QStringLiteral("Colours"), std::move(colors));
}

// Clicks the centre through real mouse events, so a button that is inert to the user is inert here
// as well.
void tap(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

class EffectParameterPaletteTest : public testing::ParameterEditorTest {
 protected:
  // Value mode is the default here. The flag sets the delete handler and `editable` together, so
  // the tests never mix the two.
  EffectParameterPalette* open(const EffectParameter& parameter, bool definition = false) {
    auto* editor =
        new EffectParameterPalette(api(), {.scheme = scheme(),
                                           .parameter = parameter,
                                           .onChanged = collect(),
                                           .onDelete = definition ? [] {} : EffectParameterView::OnDelete(),
                                           .editable = definition,
                                           .controller = &controller_,
                                           .bounds = window_.get()});
    show(editor);
    return editor;
  }
};

// Starting from nine, the first tap appends a reference to the primary role and reaches the limit
// of ten. The second tap must change neither the rows nor the reports.
TEST_F(EffectParameterPaletteTest, AddsUpToTenColoursThenTheAddButtonIsInert) {
  EffectParameterPalette* editor = open(palette(rgbs(9)));
  tap(editor->addButton());
  std::vector<EffectColor> ten = rgbs(9);
  ten.push_back(EffectColor::colorReference(ColorReference(ColorRole::primary)));
  EXPECT_EQ(reports_, std::vector<EffectParameter>{palette(ten)});
  EXPECT_EQ(editor->rowCount(), 10u);
  tap(editor->addButton());
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(editor->rowCount(), 10u);
}

TEST_F(EffectParameterPaletteTest, AnAddedColourShowsAsPrimary) {
  EffectParameterPalette* editor = open(palette(rgbs(1)));
  tap(editor->addButton());
  ASSERT_EQ(editor->rowCount(), 2u);
  // The label is found by its object name, so renaming it in the drop-down makes this lookup
  // return null.
  const auto* label =
      editor->colorEditor(1)->roles()->button()->findChild<ElidedLabel*>(QStringLiteral("dropdownLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Primary");
}

TEST_F(EffectParameterPaletteTest, RemovingTheSecondOfThreeKeepsTheFirstAndThird) {
  EffectParameterPalette* editor = open(palette(rgbs(3)));
  tap(editor->removeButton(1));
  EXPECT_EQ(reports_, std::vector<EffectParameter>{palette({rgb(0), rgb(2)})});
  ASSERT_EQ(editor->rowCount(), 2u);
  // Row 1 now has to show the former third colour; the report alone would not prove that the row's
  // editor was refilled.
  EXPECT_EQ(editor->colorEditor(1)->color(), rgb(2));
}

// With two rows both can go, but once rgb(1) is alone in row 0 its remove button is null, so the
// buttons cannot empty a palette.
TEST_F(EffectParameterPaletteTest, ASingleColourHasNoRemoveButton) {
  EffectParameterPalette* editor = open(palette(rgbs(2)));
  ASSERT_NE(editor->removeButton(0), nullptr);
  tap(editor->removeButton(0));
  EXPECT_EQ(reports_, std::vector<EffectParameter>{palette({rgb(1)})});
  EXPECT_EQ(editor->removeButton(0), nullptr);
}

TEST_F(EffectParameterPaletteTest, ValueModeShowsTheNameAsALabelAndStillEditsColours) {
  EffectParameterPalette* editor = open(palette(rgbs(2)));
  EXPECT_EQ(editor->nameRow()->nameField(), nullptr);
  EXPECT_EQ(editor->nameRow()->removeButton(), nullptr);
  // Only the name is locked in value mode: adding a colour still reports.
  tap(editor->addButton());
  EXPECT_EQ(reports_.size(), 1u);
}

// Mend: a colour change still waiting in a row that is removed is dropped; it would otherwise land
// on the colour that moves into the row, or past the list's end.
TEST_F(EffectParameterPaletteTest, DropsThePendingReportOfARemovedRow) {
  EffectParameterPalette* editor = open(palette(rgbs(3)));
  // This pointer is read again after the row is removed, so the test relies on the removal not
  // destroying the colour editor at once.
  EffectColorEditor* second = editor->colorEditor(1);
  AppDropDown<ColorRole>* roles = second->roles();
  tap(roles->button());
  ASSERT_TRUE(QTest::qWaitFor([roles] { return roles->isOpen(); }));
  QAction* action = roles->menu()->actions().at(static_cast<int>(ColorRole::secondary));
  roles->menu()->hide();
  action->trigger();
  // Guards the test's premise: had the pick been reported already, nothing would be left to drop.
  ASSERT_TRUE(second->report().pending());
  tap(editor->removeButton(1));
  EXPECT_FALSE(second->report().pending());
  // The editor now in row 1 must not have inherited the waiting pick, or the secondary role would
  // replace rgb(2).
  EXPECT_FALSE(editor->colorEditor(1)->report().pending());
  EXPECT_EQ(reports_, std::vector<EffectParameter>{palette({rgb(0), rgb(2)})});
}

// Mend: the owner's parameter refills the name field too.
TEST_F(EffectParameterPaletteTest, OwnersParameterRefillsTheName) {
  EffectParameterPalette* editor = open(palette(rgbs(2)), true);
  // Twelve colours from the owner are all shown, because the limit of ten governs adding and not
  // what is set. The add button is inert above the limit too, and setting the parameter causes no
  // report.
  editor->setParameter(EffectParameter::palette("Other", rgbs(12)));
  EXPECT_EQ(editor->nameRow()->nameField()->text(), "Other");
  EXPECT_EQ(editor->rowCount(), 12u);
  tap(editor->addButton());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(EffectParameterPaletteTest, ParameterEditorChoosesTheEditorOfTheKind) {
  // The view is asked for anew after each new parameter, because a change of kind replaces it.
  // Integer and float both lead to the numeric view, and none of these switches may report
  // anything.
  auto* editor = new EffectParameterEditor(
      api(), {.scheme = scheme(), .parameter = EffectParameter::boolean("On", true), .onChanged = collect()});
  show(editor);
  EXPECT_NE(dynamic_cast<EffectBoolean*>(editor->view()), nullptr);
  const std::vector<EffectParameter> kinds = {EffectParameter::integer("I", 1, 0, 2),
                                              EffectParameter::float_("F", 1, 0, 2),
                                              EffectParameter::color("C", rgb(1)), palette(rgbs(1))};
  editor->setParameter(kinds[0]);
  EXPECT_NE(dynamic_cast<EffectParameterNumeric*>(editor->view()), nullptr);
  editor->setParameter(kinds[1]);
  EXPECT_NE(dynamic_cast<EffectParameterNumeric*>(editor->view()), nullptr);
  editor->setParameter(kinds[2]);
  EXPECT_NE(dynamic_cast<EffectParameterColor*>(editor->view()), nullptr);
  editor->setParameter(kinds[3]);
  EXPECT_NE(dynamic_cast<EffectParameterPalette*>(editor->view()), nullptr);
  EXPECT_EQ(editor->view()->parameter(), kinds[3]);
  EXPECT_TRUE(reports_.empty());
}

// Another scheme rebuilds a colour or palette view; a colour edit still waiting in it is delivered
// first, and only its colour editors are asked to deliver.
TEST_F(EffectParameterPaletteTest, AnotherSchemeDeliversTheWaitingColourEditFirst) {
  struct Row {
    const char* name;
    EffectParameter parameter;
    // The colour editor edited, in the view shown.
    std::function<EffectColorEditor*(EffectParameterView*)> edited;
    // The given parameter with the waiting pick applied: for the palette only row 1 turns
    // secondary, and rgb(0) stays.
    EffectParameter delivered;
  };
  const EffectColor secondary = EffectColor::colorReference(ColorReference(ColorRole::secondary));
  const std::vector<Row> rows = {
      {"colour", EffectParameter::color("C", rgb(1)),
       [](EffectParameterView* view) { return dynamic_cast<EffectParameterColor*>(view)->colorEditor(); },
       EffectParameter::color("C", secondary)},
      {"palette", palette(rgbs(2)),
       [](EffectParameterView* view) { return dynamic_cast<EffectParameterPalette*>(view)->colorEditor(1); },
       palette({rgb(0), secondary})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reports_.clear();
    auto* editor = new EffectParameterEditor(
        api(),
        {.scheme = scheme(), .parameter = row.parameter, .onChanged = collect(), .controller = &controller_});
    show(editor);
    // Belongs to the view that setScheme() replaces, so it must not be used after that call.
    AppDropDown<ColorRole>* roles = row.edited(editor->view())->roles();
    tap(roles->button());
    ASSERT_TRUE(QTest::qWaitFor([roles] { return roles->isOpen(); }));
    QAction* action = roles->menu()->actions().at(static_cast<int>(ColorRole::secondary));
    roles->menu()->hide();
    action->trigger();
    // The pick must still be waiting here, so that the report checked below can only come from
    // setting the scheme.
    ASSERT_TRUE(reports_.empty());
    editor->setScheme(scheme());
    EXPECT_EQ(reports_, std::vector<EffectParameter>{row.delivered});
    // The rebuilt view has to start from the delivered colour; built from the earlier parameter,
    // it would show the edit as lost although it was reported.
    EXPECT_EQ(editor->view()->parameter(), row.delivered);
    delete editor;
  }
}

}  // namespace
}  // namespace glowmere
