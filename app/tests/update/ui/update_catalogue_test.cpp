/*
 * Checks the wording of the update messages in English and French against one table. Each row
 * pairs a message getter with the two expected texts, and a single loop calls the getter on both
 * catalogues. A change of wording in a catalogue therefore needs the same change here, and a new
 * message is covered only once it has a row.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>

#include "kit/l10n/app_localizations.h"

namespace glowmere {
namespace {

// The update client's messages, including those the About tab shares, in both languages.
TEST(UpdateCatalogue, EveryUpdateTextInEnglishAndFrench) {
  // One message with its expected texts; the name serves only to tell the rows apart in failure
  // output.
  struct Row {
    const char* name;
    // Holds a pointer to a member function. std::function calls it on the catalogue passed as its
    // argument, so the same entry works for either language.
    std::function<QString(const AppLocalizations&)> message;
    const char* english;
    const char* french;
  };
  const Row rows[] = {
      {"okButtonLabel", &AppLocalizations::okButtonLabel, "OK", "OK"},
      {"upToDate", &AppLocalizations::upToDate, "Up to date.", "À jour"},
      {"updateAvailable", &AppLocalizations::updateAvailable, "Update available", "Mise à jour disponible"},
      {"updateRequired", &AppLocalizations::updateRequired, "Update required", "Mise à jour requise"},
      {"updateFailed", &AppLocalizations::updateFailed, "Update failed", "Échec de la mise à jour"},
      {"updateCheckFailed", &AppLocalizations::updateCheckFailed, "Update check failed.",
       "Échec de la vérification des mises à jour."},
      {"downloadingUpdate", &AppLocalizations::downloadingUpdate, "Downloading update\u2026",
       "Téléchargement de la mise à jour\u2026"},
      {"installingUpdate", &AppLocalizations::installingUpdate, "Installing update\u2026",
       "Installation de la mise à jour\u2026"},
      {"errorOccurredPleaseTryAgain", &AppLocalizations::errorOccurredPleaseTryAgain,
       "An error occurred. Please try again.", "Une erreur s'est produite. Veuillez réessayer."},
      {"updateLeftForAdministrator", &AppLocalizations::updateLeftForAdministrator,
       "The update stopped halfway and was left for an administrator to settle. Until then no update can be "
       "installed. Once it is settled, restart Glowmere to install updates.",
       "La mise à jour s'est arrêtée en cours de route et attend qu'un administrateur la règle. D'ici là, "
       "aucune mise à jour ne peut être installée. Une fois le problème réglé, redémarrez Glowmere pour "
       "installer des mises à jour."},
      {"updateMustBeInstalledFromFreshDownload", &AppLocalizations::updateMustBeInstalledFromFreshDownload,
       "This update must be installed from a fresh download.",
       "Cette mise à jour doit être installée à partir d'un nouveau téléchargement."},
      {"versionNoLongerSupported", &AppLocalizations::versionNoLongerSupported,
       "This version is no longer supported. Please update to continue.",
       "Cette version n'est plus prise en charge. Veuillez mettre à jour pour continuer."},
      {"updateReadyToInstall", &AppLocalizations::updateReadyToInstall, "The update is ready to install.",
       "La mise à jour est prête à être installée."},
      {"remindMeLater", &AppLocalizations::remindMeLater, "Remind me later", "Me le rappeler plus tard"},
      {"skipThisVersion", &AppLocalizations::skipThisVersion, "Skip this version", "Ignorer cette version"},
      {"download", &AppLocalizations::download, "Download", "Télécharger"},
      {"notNow", &AppLocalizations::notNow, "Not now", "Pas maintenant"},
      {"restartNow", &AppLocalizations::restartNow, "Restart now", "Redémarrer maintenant"},
      {"retry", &AppLocalizations::retry, "Retry", "Réessayer"},
  };
  // Both catalogues are looked up by explicit locale, so the language of the machine that runs the
  // test has no influence.
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English));
  const AppLocalizations& fr = lookupAppLocalizations(QLocale(QLocale::French));
  // The checks use EXPECT, so one wrong text does not hide the rows after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The expected texts are UTF-8, and fromUtf8 keeps accents and the ellipsis whole. The
    // comparison is exact, down to case and punctuation.
    EXPECT_EQ(row.message(en), QString::fromUtf8(row.english));
    EXPECT_EQ(row.message(fr), QString::fromUtf8(row.french));
  }
}

}  // namespace
}  // namespace glowmere
