/*
 * Checks the mapping from an update state to what its dialog says and offers, without opening a
 * window. Tables list a state with its expected title, body and buttons, and expectContent() runs
 * updateDialogContent() on each row and compares the parts. The English table covers the variants
 * of the states, such as mandatory offers and unknown download sizes; the French one repeats the
 * main states to check the wording. The error text is not part of a row and is compared
 * separately.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/l10n/app_localizations.h"
#include "update/core/update_error.h"
#include "update/ui/update_dialog_content.h"

namespace glowmere::update {
namespace {

using Action = UpdateDialogAction;
using Kind = UpdateDialogBody::Kind;

// One expected button. The action is compared as well as the label, because three different
// actions share the label "Download": download, freshDownload and startDownload.
struct ButtonRow {
  const char* label;
  AppButtonStyle style;
  Action action;
};

// A state and the dialog content expected for it.
struct ContentRow {
  const char* name;
  UpdateState state;
  const char* title;
  Kind kind;
  const char* message;
  // Empty when no share can be given, which is also the case for a download whose total is
  // unknown.
  std::optional<double> progress;
  // In the order of the content's own list, with the primary button last. An empty list means a
  // dialog without buttons.
  std::vector<ButtonRow> buttons;
};

// Only the version is filled in, as it is all the dialog shows of the release.
UpdateAvailable offer(bool mandatory) {
  ReleaseDescriptor descriptor;
  descriptor.version = QStringLiteral("1.5.0");
  return {descriptor, mandatory};
}

// Without a message the dialog falls back to the catalogue's own sentence. When required is true,
// the button to close is left out.
UpdateFreshInstallRequired freshInstall(std::optional<QString> message, bool required) {
  return {ReleaseDescriptor{},
          {QUrl(QStringLiteral("https://example.invalid/get")), std::move(message)},
          required};
}

// The failed state of a start-up recovery that the install helper answered with a manual action.
UpdateFailed leftForAdministrator() {
  // The last member, true here, is what selects the administrator message. The ordinary failed
  // rows leave it out and get the general one, although their error is of the same type.
  return {std::make_exception_ptr(
              UpdateStateError(QStringLiteral("Native helper did not confirm a completed install."))),
          nullptr, true};
}

void expectContent(const ContentRow& row, const AppLocalizations& texts) {
  // Names the row in each failure, since all rows share the checks below.
  SCOPED_TRACE(row.name);
  const UpdateDialogContent content = updateDialogContent(row.state, texts);
  // Compared as UTF-8 strings, so the expected texts can be plain literals, accents included.
  EXPECT_EQ(content.title.toStdString(), row.title);
  EXPECT_EQ(content.body.kind, row.kind);
  EXPECT_EQ(content.body.message.toStdString(), row.message);
  // Exact comparison works because the shares used, 25 of 100 and 1 of 2, give 0.25 and 0.5, which
  // a double holds without rounding.
  EXPECT_EQ(content.body.progress, row.progress);
  // An ASSERT, because the loop below would read past the end of a shorter list. It leaves only
  // this helper, so the rows after it are still checked.
  ASSERT_EQ(content.buttons.size(), row.buttons.size());
  for (std::size_t i = 0; i < row.buttons.size(); ++i) {
    EXPECT_EQ(content.buttons[i].label.toStdString(), row.buttons[i].label) << i;
    EXPECT_EQ(content.buttons[i].style, row.buttons[i].style) << i;
    // The index tells which button of the row is wrong.
    EXPECT_EQ(content.buttons[i].action, row.buttons[i].action) << i;
  }
}

constexpr auto kPrimary = AppButtonStyle::primary;
constexpr auto kSecondary = AppButtonStyle::secondary;

// Some rows differ in one value only, to pin down what that value changes. A total of 100 with 25
// received gives 0.25, while totals of 0 and -1 give no share instead of a division by zero or a
// negative one. Ready loses "Not now" once it is required. Idle and checking have no text of their
// own and keep just a way to close the dialog.
TEST(UpdateDialogContent, EachStateHasItsTitleBodyAndButtonsInEnglish) {
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English));
  const ContentRow rows[] = {
      {"offer",
       offer(false),
       "Update available",
       Kind::message,
       "Version 1.5.0",
       std::nullopt,
       {{"Remind me later", kSecondary, Action::close},
        {"Skip this version", kSecondary, Action::skip},
        {"Download", kPrimary, Action::download}}},
      {"mandatory offer",
       offer(true),
       "Update available",
       Kind::message,
       "Version 1.5.0",
       std::nullopt,
       {{"Download", kPrimary, Action::download}}},
      {"fresh install, index message",
       freshInstall(QStringLiteral("Get the new installer."), false),
       "Update available",
       Kind::message,
       "Get the new installer.",
       std::nullopt,
       {{"Close", kSecondary, Action::close}, {"Download", kPrimary, Action::freshDownload}}},
      {"required fresh install",
       freshInstall(std::nullopt, true),
       "Update available",
       Kind::message,
       "This update must be installed from a fresh download.",
       std::nullopt,
       {{"Download", kPrimary, Action::freshDownload}}},
      {"blocked",
       UpdateBlockedBySupportPolicy{},
       "Update required",
       Kind::message,
       "This version is no longer supported. Please update to continue.",
       std::nullopt,
       {{"Download", kPrimary, Action::startDownload}}},
      {"downloading",
       UpdateDownloading{25, 100},
       "Update available",
       Kind::progress,
       "Downloading update…",
       0.25,
       {{"Close", kSecondary, Action::close}}},
      {"downloading, total 0",
       UpdateDownloading{25, 0},
       "Update available",
       Kind::progress,
       "Downloading update…",
       std::nullopt,
       {{"Close", kSecondary, Action::close}}},
      {"downloading, total below 0",
       UpdateDownloading{25, -1},
       "Update available",
       Kind::progress,
       "Downloading update…",
       std::nullopt,
       {{"Close", kSecondary, Action::close}}},
      {"ready",
       UpdateReadyToInstall{false},
       "Update available",
       Kind::message,
       "The update is ready to install.",
       std::nullopt,
       {{"Not now", kSecondary, Action::close}, {"Restart now", kPrimary, Action::install}}},
      {"ready, required",
       UpdateReadyToInstall{true},
       "Update available",
       Kind::message,
       "The update is ready to install.",
       std::nullopt,
       {{"Restart now", kPrimary, Action::install}}},
      {"installing",
       UpdateInstalling{},
       "Update available",
       Kind::installing,
       "Installing update…",
       std::nullopt,
       {}},
      {"failed",
       UpdateFailed{std::make_exception_ptr(UpdateStateError(QStringLiteral("Boom."))), nullptr},
       "Update failed",
       Kind::failed,
       "An error occurred. Please try again.",
       std::nullopt,
       {{"Close", kSecondary, Action::close}, {"Retry", kPrimary, Action::retry}}},
      {"failed, left for an administrator",
       leftForAdministrator(),
       "Update failed",
       Kind::failed,
       "The update stopped halfway and was left for an administrator to settle. Until then no update can "
       "be installed. Once it is settled, restart Glowmere to install updates.",
       std::nullopt,
       {{"Close", kSecondary, Action::close}, {"Retry", kPrimary, Action::retry}}},
      {"idle",
       UpdateIdle{},
       "Update available",
       Kind::waiting,
       "",
       std::nullopt,
       {{"Close", kSecondary, Action::close}}},
      {"checking",
       UpdateChecking{},
       "Update available",
       Kind::waiting,
       "",
       std::nullopt,
       {{"Close", kSecondary, Action::close}}},
  };
  for (const ContentRow& row : rows) expectContent(row, en);
  const UpdateFailed failed{std::make_exception_ptr(UpdateStateError(QStringLiteral("Boom."))), nullptr};
  // The general message hides the cause, so the error text is checked here. "Bad state: " is put
  // in front by the description of an UpdateStateError.
  EXPECT_EQ(updateDialogContent(failed, en).body.errorText, QStringLiteral("Bad state: Boom."));
  // The administrator message replaces only the sentence shown; the error text still names the
  // cause.
  EXPECT_EQ(updateDialogContent(leftForAdministrator(), en).body.errorText,
            QStringLiteral("Bad state: Native helper did not confirm a completed install."));
}

// "Version 1.5.0" reads the same as in English, because the word before the number does not come
// from the catalogue. The actions and styles must match the English ones too, so a language
// changes the texts and nothing else.
TEST(UpdateDialogContent, FrenchTextsAndTheUntranslatedVersionPrefix) {
  const AppLocalizations& fr = lookupAppLocalizations(QLocale(QLocale::French));
  const ContentRow rows[] = {
      {"offer",
       offer(false),
       "Mise à jour disponible",
       Kind::message,
       "Version 1.5.0",
       std::nullopt,
       {{"Me le rappeler plus tard", kSecondary, Action::close},
        {"Ignorer cette version", kSecondary, Action::skip},
        {"Télécharger", kPrimary, Action::download}}},
      {"fresh install",
       freshInstall(std::nullopt, false),
       "Mise à jour disponible",
       Kind::message,
       "Cette mise à jour doit être installée à partir d'un nouveau téléchargement.",
       std::nullopt,
       {{"Fermer", kSecondary, Action::close}, {"Télécharger", kPrimary, Action::freshDownload}}},
      {"blocked",
       UpdateBlockedBySupportPolicy{},
       "Mise à jour requise",
       Kind::message,
       "Cette version n'est plus prise en charge. Veuillez mettre à jour pour continuer.",
       std::nullopt,
       {{"Télécharger", kPrimary, Action::startDownload}}},
      {"downloading",
       UpdateDownloading{1, 2},
       "Mise à jour disponible",
       Kind::progress,
       "Téléchargement de la mise à jour…",
       0.5,
       {{"Fermer", kSecondary, Action::close}}},
      {"ready",
       UpdateReadyToInstall{false},
       "Mise à jour disponible",
       Kind::message,
       "La mise à jour est prête à être installée.",
       std::nullopt,
       {{"Pas maintenant", kSecondary, Action::close}, {"Redémarrer maintenant", kPrimary, Action::install}}},
      {"installing",
       UpdateInstalling{},
       "Mise à jour disponible",
       Kind::installing,
       "Installation de la mise à jour…",
       std::nullopt,
       {}},
      {"failed",
       UpdateFailed{std::make_exception_ptr(UpdateStateError(QStringLiteral("Boom."))), nullptr},
       "Échec de la mise à jour",
       Kind::failed,
       "Une erreur s'est produite. Veuillez réessayer.",
       std::nullopt,
       {{"Fermer", kSecondary, Action::close}, {"Réessayer", kPrimary, Action::retry}}},
      {"failed, left for an administrator",
       leftForAdministrator(),
       "Échec de la mise à jour",
       Kind::failed,
       "La mise à jour s'est arrêtée en cours de route et attend qu'un administrateur la règle. D'ici là, "
       "aucune mise à jour ne peut être installée. Une fois le problème réglé, redémarrez Glowmere pour "
       "installer des mises à jour.",
       std::nullopt,
       {{"Fermer", kSecondary, Action::close}, {"Réessayer", kPrimary, Action::retry}}},
  };
  // The same helper as for English, with only the catalogue exchanged.
  for (const ContentRow& row : rows) expectContent(row, fr);
}

}  // namespace
}  // namespace glowmere::update
