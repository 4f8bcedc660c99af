/*
 * Drives a locale switch through a live widget tree: a page inside an AppLocalizationsScope and
 * two dialogs opened from it. The texts are read in English, the scope is switched to Canadian
 * French, and the same page and dialogs are read again without being reopened. The helpers search
 * all top-level widgets of the application, so a dialog left open by other code would be counted
 * too.
 */
#include "kit/l10n/app_localizations_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/text_input_dialog.h"

namespace glowmere {
namespace {

std::vector<AppDialog*> openDialogs() {
  std::vector<AppDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Hidden dialogs that still exist are passed over, so only visible ones count.
    if (auto* dialog = qobject_cast<AppDialog*>(widget); dialog && dialog->isVisible())
      dialogs.push_back(dialog);
  }
  return dialogs;
}

// Whether some open dialog shows a button with this label.
bool aDialogShows(const QString& label) {
  for (AppDialog* dialog : openDialogs()) {
    if (testing::buttonLabelled(dialog, label)) return true;
  }
  return false;
}

TEST(AppLocalizationsScope, SwitchingTheLocaleRebuildsTheTextsOfMountedPagesAndOpenDialogs) {
  auto* page = new QLabel;
  AppLocalizationsScope scope(page, QLocale(QLocale::English));
  EXPECT_EQ(&AppLocalizationsScope::of(page), &scope);
  // The page reads its own text from the catalogue, and again on each switch.
  int switches = 0;
  page->setText(AppLocalizations::of(*page).close());
  // The setText above is a single read; this callback repeats it on a switch, and the counter
  // shows how often it ran.
  textsFollowLocale(page, [&] {
    ++switches;
    page->setText(AppLocalizations::of(*page).close());
  });
  scope.resize(600, 400);
  scope.show();
  ASSERT_TRUE(testing::exposed(&scope));

  // Catalogue texts are handed over as member pointers, not finished strings, so they can be
  // looked up again in the new language.
  showTextInputDialog(
      page, [](const QString&) {}, &AppLocalizations::saveButtonLabel, &AppLocalizations::rename);
  auto alert = showAppAlertDialog(
      page, new QLabel("Sure?"), &AppLocalizations::delete_,
      {.primaryAction = AppAlertAction{&AppLocalizations::delete_, AppButtonStyle::destructive,
                                       []() -> QCoro::Task<> { co_return; }}});
  ASSERT_EQ(openDialogs().size(), 2U);
  EXPECT_EQ(page->text(), "Close");
  EXPECT_TRUE(aDialogShows("Cancel"));
  EXPECT_FALSE(aDialogShows("Annuler"));

  scope.switchLocale(QLocale(QLocale::French, QLocale::Canada));
  EXPECT_EQ(switches, 1);
  // The territory is dropped: fr_CA uses the catalogue named fr.
  EXPECT_EQ(scope.localizations().localeName(), "fr");
  EXPECT_EQ(page->text(), "Fermer");
  EXPECT_FALSE(aDialogShows("Cancel"));
  for (AppDialog* dialog : openDialogs()) EXPECT_NE(testing::buttonLabelled(dialog, "Annuler"), nullptr);

  scope.switchLocale(QLocale(QLocale::French, QLocale::Canada));
  EXPECT_EQ(switches, 1) << "the same locale again changes nothing";

  // openDialogs returns its own vector, so closing dialogs here does not disturb the loop. The
  // alert's task is checked for its end only after this.
  for (AppDialog* dialog : openDialogs()) dialog->reject();
  EXPECT_TRUE(testing::finishes(alert));
  testing::settle();
}

}  // namespace
}  // namespace glowmere
