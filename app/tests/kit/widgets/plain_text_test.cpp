/*
 * Feeds text that looks like markup into the kit's controls and checks that the screen shows every
 * character of it. The first test builds each control from a table and inspects its labels without
 * showing it. The others need a window on screen, because a tool tip, an open menu and the import
 * dialog's tip only appear in response to events. The checks themselves come from the support
 * header, which works out what a label displays from its text format.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <functional>
#include <memory>
#include <vector>

#include "dialog_test_support.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_import_dialog.h"
#include "kit/widgets/app_knob.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/section.h"
#include "kit/widgets/text_input_dialog.h"
#include "plain_text_support.h"

namespace glowmere {
namespace {

using testing::kMarkupName;
using testing::showsAsItIs;
using testing::showsToolTipAsItIs;

// Names and messages from outside reach the screen through these controls of the kit.
TEST(KitTexts, EveryControlShowsAnOutsideTextAsItIs) {
  // Titles take a catalogue lookup, not a string, so this one ignores the catalogue and hands back
  // the markup.
  const CatalogueText markup = [](const AppLocalizations&) { return kMarkupName; };
  struct Row {
    const char* where;
    std::function<QWidget*()> build;
  };
  // The rows hold builders, not widgets, so each control is created inside its own pass of the
  // loop and under its own trace.
  const std::vector<Row> rows{
      {"a plain label", [] { return plainLabel(kMarkupName); }},
      {"a label", [] { return new AppLabel({kMarkupName}); }},
      {"an alert's message", [] { return alertMessage(kMarkupName); }},
      {"an alert's title", [&] { return new AppAlert(markup, new QWidget, std::nullopt, std::nullopt); }},
      {"a list row's subtitle", [] { return new AppListTile({.title = {}, .subtitle = kMarkupName}); }},
      {"a section's title", [] { return new Section(kMarkupName, {}, new QWidget); }},
      {"a text dialog's title",
       [&] { return new TextInputDialog({.title = markup, .submitLabel = markup, .onSubmit = {}}); }},
      {"a knob's caption and value",
       [] {
         // Caption and formatted value are the same markup, so a label that lays out either of
         // them as rich text fails the row.
         return new AppKnob(
             {.onChanged = {}, .caption = kMarkupName, .formatValue = [](double) { return kMarkupName; }});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    // The widget has no parent, so this pointer owns it and deletes it with its children at the
    // end of the pass.
    const std::unique_ptr<QWidget> widget(row.build());
    widget->setLocale(QLocale(QLocale::English));
    EXPECT_TRUE(showsAsItIs(*widget, kMarkupName));
  }
}

TEST(KitTexts, AToolTipShowsItsMessageAsItIs) {
  // An ordinary sentence has to come through as unchanged as the markup does.
  for (const QString& message : {kMarkupName, QStringLiteral("Audio device not connected")}) {
    SCOPED_TRACE(message.toStdString());
    AppTooltip tip(message, new AppIcon({AppIcons::add}));
    tip.show();
    ASSERT_TRUE(testing::exposed(&tip));
    EXPECT_TRUE(showsToolTipAsItIs(tip, message));
  }
}

// An entry with a trailing icon is a label in the menu, one without it an action, whose text a
// menu reads for a mnemonic: both show the name whole.
TEST(KitTexts, ADropDownMenuEntryShowsItsNameAsItIs) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  // iconText() drops single ampersands and turns a doubled one into one. Passed on as it is, this
  // name would come back as "Rock" and "Roll" with no ampersand between them; only "Rock && Roll"
  // in the action gives the expected text.
  const QString withAmpersand = QStringLiteral("Rock & Roll");
  auto* dropDown =
      new AppDropDown<int>({.items = {{.label = kMarkupName,
                                       .value = 0,
                                       .trailingIcon = [] { return new AppIcon({AppIcons::add}); }},
                                      {.label = withAmpersand, .value = 1}},
                            .onSelected = {}});
  layout->addWidget(dropDown);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  // The click goes to the native window, so the button's centre is first mapped to window
  // coordinates.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    dropDown->button()->mapTo(&window, dropDown->button()->rect().center()));
  ASSERT_TRUE(dropDown->isOpen());
  EXPECT_TRUE(showsAsItIs(*dropDown->menu(), kMarkupName));
  // The text without its mnemonic marks, as the menu draws it.
  EXPECT_EQ(dropDown->menu()->actions().at(1)->iconText(), withAmpersand);
  dropDown->menu()->close();
}

// A file named like markup: its name in the error line and its path in the tip show as they are.
TEST(KitTexts, TheImportDialogShowsAFileNameAsItIs) {
  const QString path = QStringLiteral("/tmp/") + kMarkupName + QStringLiteral(".gmeffect");
  // Neither coroutine awaits anything, which lets the phase be checked straight after start()
  // without running the event loop. The markup holds no slash, so the last part of the path is the
  // whole file name.
  AppImportDialog screen([path]() -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{path}; },
                         [](const QString&) -> QCoro::Task<ImportOutcome> {
                           // The reason carries tags as well, so both halves of the error line are
                           // put to the test.
                           co_return ImportOutcome{.error = QStringLiteral("<i>not an effect</i>")};
                         },
                         {});
  screen.setLocale(QLocale(QLocale::English));
  screen.model().start();
  ASSERT_EQ(screen.model().phase(), ImportPhase::showError);
  screen.show();
  ASSERT_TRUE(testing::exposed(&screen));
  EXPECT_TRUE(showsAsItIs(screen, QStringLiteral("Error importing ") + kMarkupName +
                                      QStringLiteral(".gmeffect: <i>not an effect</i>")));
  QLabel* line = nullptr;
  for (QLabel* label : screen.findChildren<QLabel*>()) {
    // The label is found by its raw text, as that is what messageLine() is compared with, whatever
    // the label shows.
    if (label->text() == screen.messageLine()) line = label;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(showsToolTipAsItIs(*line, path));
}

}  // namespace
}  // namespace glowmere
