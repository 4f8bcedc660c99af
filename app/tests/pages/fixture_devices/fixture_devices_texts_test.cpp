/*
 * Checks the messages of the Devices tab and the discovery dialog against fixed English and French
 * wording. One table drives the single test: a row holds a call that produces a message from
 * whichever localization it is given, and the text expected in each language. The loop runs that
 * call once per language, so a new message needs only a new row.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kit/l10n/app_localizations.h"

// The Devices tab's and the discovery dialog's texts in both languages.
namespace glowmere {
namespace {

// The comparison is exact, so punctuation, line breaks and no-break spaces count as part of the
// wording.
TEST(FixtureDevicesTexts, EveryMessageReadsAsGivenInBothLanguages) {
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English));
  const AppLocalizations& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    const char* name;
    // Takes the localization as an argument, so the same call with the same values serves both
    // languages and the two texts can't come from different inputs.
    std::function<QString(const AppLocalizations&)> text;
    // The table's narrow literals become QStrings by being read as UTF-8, which the accented
    // French texts and the ellipses rely on.
    QString english;
    QString french;
  };
  // Counted messages are tried on both sides of the plural limit: the nouns stay singular for 0
  // and 1 and turn plural at 2, while fixturesAdded has a sentence of its own for 0. The progress
  // row passes a total of 12345 to show that it is shortened, to 12K in English and to 12, a
  // no-break space and k in French.
  const std::vector<Row> rows = {
      {"deviceNoun 0", [](const auto& t) { return t.deviceNoun(0); }, "Device", "Périphérique"},
      {"deviceNoun 1", [](const auto& t) { return t.deviceNoun(1); }, "Device", "Périphérique"},
      {"deviceNoun 2", [](const auto& t) { return t.deviceNoun(2); }, "Devices", "Périphériques"},
      {"lightNoun 0", [](const auto& t) { return t.lightNoun(0); }, "Light", "Lumière"},
      {"lightNoun 2", [](const auto& t) { return t.lightNoun(2); }, "Lights", "Lumières"},
      {"deleteLabel", [](const auto& t) { return t.deleteLabel(); }, "Delete", "Supprimer"},
      {"deleteFixtureConfirmation", [](const auto& t) { return t.deleteFixtureConfirmation(); },
       "Are you sure you want to delete this fixture? This will also remove it from all scenes that use it.",
       "Êtes-vous sûr de vouloir supprimer ce dispositif ? Cela le supprimera également de toutes les scènes "
       "qui "
       "l'utilisent."},
      {"modelLabel", [](const auto& t) { return t.modelLabel(); }, "Model", "Modèle"},
      {"fpsLabel", [](const auto& t) { return t.fpsLabel(); }, "FPS", "IPS"},
      {"maxBrightnessLabel", [](const auto& t) { return t.maxBrightnessLabel(); }, "Max Brightness",
       "Luminosité maximale"},
      {"add", [](const auto& t) { return t.add(); }, "Add", "Ajouter"},
      {"skip", [](const auto& t) { return t.skip(); }, "Skip", "Passer"},
      {"continueLabel", [](const auto& t) { return t.continueLabel(); }, "Continue", "Continuer"},
      {"finish", [](const auto& t) { return t.finish(); }, "Finish", "Terminer"},
      {"addingFixtureProgress", [](const auto& t) { return t.addingFixtureProgress(2, 12345); },
       "Adding fixture 2 of 12K.", "Ajout du dispositif 2 sur 12\u00a0k."},
      {"pairingModeInstruction", [](const auto& t) { return t.pairingModeInstruction("Hall"); },
       "Please put Nanoleaf Hall into pairing\nmode by holding down the power for 5 seconds\nuntil the "
       "lights "
       "start flashing.",
       "Veuillez mettre Nanoleaf Hall en mode d'appariement\nen maintenant le bouton d'alimentation enfoncé "
       "pendant 5 secondes\njusqu'à ce que les lumières commencent à clignoter."},
      {"addingFixtureError", [](const auto& t) { return t.addingFixtureError("Desk", "no route"); },
       "Error adding fixture Desk: no route", "Erreur lors de l'ajout du dispositif Desk : no route"},
      {"fixturesAdded 0", [](const auto& t) { return t.fixturesAdded(0); }, "No fixtures added.",
       "Aucun dispositif ajouté."},
      {"fixturesAdded 1", [](const auto& t) { return t.fixturesAdded(1); }, "Added 1 fixture.",
       "1 dispositif ajouté."},
      {"fixturesAdded 2", [](const auto& t) { return t.fixturesAdded(2); }, "Added 2 fixtures.",
       "Ajout de 2 dispositifs."},
      {"discoverySearching", [](const auto& t) { return t.discoverySearching(); }, "Searching for devices…",
       "Recherche de périphériques…"},
      {"discoveryFoundNone", [](const auto& t) { return t.discoveryFoundNone(); }, "No devices found.",
       "Aucun périphérique trouvé."},
      {"discoveryAllAdded", [](const auto& t) { return t.discoveryAllAdded(); },
       "Every device found has already been added.", "Tous les périphériques trouvés sont déjà ajoutés."},
  };
  for (const Row& row : rows) {
    // Adds the row's name to a failure, since both expectations below report the same source line
    // for each row.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text(en), row.english);
    EXPECT_EQ(row.text(fr), row.french);
  }
}

}  // namespace
}  // namespace glowmere
