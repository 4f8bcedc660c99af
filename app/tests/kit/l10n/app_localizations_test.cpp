/*
 * Pins the English and French texts of the catalogues and the rules for choosing a catalogue. The
 * text tests fetch both catalogues through lookupAppLocalizations and compare exact strings, often
 * from tables whose rows pair a call with its two expected results, so a changed wording has to be
 * changed here as well. The remaining tests cover the ways to reach a catalogue: the lookup, which
 * throws for German; the delegate's resolve, which falls back to English; and
 * AppLocalizations::of, which follows a widget's locale.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <stdexcept>
#include <vector>

#include "kit/l10n/app_localizations.h"

namespace glowmere {
namespace {

// Zero has a sentence of its own without a number, 1 takes the singular and the larger counts take
// the plural. Long counts are shortened: 12345 shows as 12K in English, 1000000 as 1M.
TEST(AppLocalizations, FilesImportedPicksTheFormAndCompactCount) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    qint64 count;
    QString english;
    // The compact French counts expect a no-break space between number and unit; an ordinary space
    // would look the same in a failure message but not compare equal.
    QString french;
  };
  const Row rows[] = {
      {0, "No files imported.", QString::fromUtf8("Aucun fichier importé.")},
      {1, "1 file imported.", QString::fromUtf8("1 fichier importé.")},
      {2, "2 files imported.", QString::fromUtf8("2 fichiers importés.")},
      {12345, "12K files imported.", QString::fromUtf8("12\u00a0k fichiers importés.")},
      // French "many" category of exact millions still takes the other form.
      {1000000, "1M files imported.", QString::fromUtf8("1\u00a0M fichiers importés.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(en.filesImported(row.count), row.english);
    EXPECT_EQ(fr.filesImported(row.count), row.french);
  }
}

TEST(AppLocalizations, PlaceholdersAreJoinedWithoutSeparators) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  // Only the second number is long enough to show the compact form: 12345 becomes 12K, while 3
  // stays 3.
  EXPECT_EQ(en.importingFileOf(3, 12345), "Importing file 3 of 12K");
  EXPECT_EQ(fr.importingFileOf(1, 2), "Importation du fichier 1 sur 2");
  EXPECT_EQ(en.errorImporting("a.json", "bad"), "Error importing a.json: bad");
  // French has a space before the colon and English has none, so the punctuation is part of each
  // translation.
  EXPECT_EQ(fr.errorImporting("a.json", "bad"), "Erreur lors de l'importation de a.json : bad");
  EXPECT_EQ(en.recordsReplaced(2, "Fire, Rain"), "Replaced: Fire, Rain");
  // The count is not shown. In French it picks Remplacé for 1 and Remplacés for 2, so it has to
  // agree with the names in the list, which arrives as one joined text.
  EXPECT_EQ(fr.recordsReplaced(1, "Fire"), QString::fromUtf8("Remplacé : Fire"));
  EXPECT_EQ(fr.recordsReplaced(2, "Fire, Rain"), QString::fromUtf8("Remplacés : Fire, Rain"));
}

// The locale scope test finds dialog buttons by the labels Cancel and Annuler, so changing those
// texts breaks that test too.
TEST(AppLocalizations, TheToolkitsButtonLabelsInBothLanguages) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  EXPECT_EQ(en.cancelButtonLabel(), "Cancel");
  EXPECT_EQ(fr.cancelButtonLabel(), "Annuler");
  EXPECT_EQ(en.saveButtonLabel(), "Save");
  EXPECT_EQ(fr.saveButtonLabel(), "Enregistrer");
}

// The nouns stand without their number: the count only picks singular or plural. Zero and one both
// give the singular Scene and Scène, and 2 gives the plural.
TEST(AppLocalizations, RecordWordsAndSceneTextsInBothLanguages) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    // Goes into the trace, because the checks in the loop are the same two lines for each row.
    const char* name;
    // Takes the catalogue as an argument, so the same call runs on both languages and a row cannot
    // compare two different messages by mistake.
    std::function<QString(const AppLocalizations&)> text;
    QString english;
    QString french;
  };
  const std::vector<Row> rows = {
      {"scene 0", [](const auto& t) { return t.scene(0); }, "Scene", QString::fromUtf8("Scène")},
      {"scene 1", [](const auto& t) { return t.scene(1); }, "Scene", QString::fromUtf8("Scène")},
      {"scene 2", [](const auto& t) { return t.scene(2); }, "Scenes", QString::fromUtf8("Scènes")},
      {"fixture 1", [](const auto& t) { return t.fixture(1); }, "Fixture", "Luminaire"},
      {"fixture 2", [](const auto& t) { return t.fixture(2); }, "Fixtures", "Luminaires"},
      {"rename", [](const auto& t) { return t.rename(); }, "Rename", "Renommer"},
      {"duplicate", [](const auto& t) { return t.duplicate(); }, "Duplicate", "Dupliquer"},
      {"delete", [](const auto& t) { return t.delete_(); }, "Delete", "Supprimer"},
      {"rename placeholder", [](const auto& t) { return t.renameScenePlaceholder(); },
       "Enter a new scene name", QString::fromUtf8("Entrez un nom de scène")},
      {"duplicate placeholder", [](const auto& t) { return t.duplicateScenePlaceholder(); },
       "Enter a new scene name", QString::fromUtf8("Entrez un nouveau nom de scène")},
      {"delete question", [](const auto& t) { return t.deleteSceneConfirmation(); },
       "Are you sure you want to delete this scene?",
       QString::fromUtf8("Êtes-vous sûr de vouloir supprimer cette scène ?")},
      {"add binding", [](const auto& t) { return t.addMidiBinding(); }, "Add MIDI Binding",
       "Ajouter une liaison MIDI"},
      {"add", [](const auto& t) { return t.add(); }, "Add", "Ajouter"},
      // The French catalogue keeps its doubled apostrophes.
      {"press", [](const auto& t) { return t.pressMidiControllerButton(); },
       "Press the button on your MIDI controller to bind to this action.",
       QString::fromUtf8("Appuyez sur le bouton de votre contrôleur MIDI pour l'associer à cette action.")},
      {"channel", [](const auto& t) { return t.midiChannel("16"); }, "Channel 16", "Canal 16"},
      {"replace", [](const auto& t) { return t.replaceMidiBinding(QString::fromUtf8("Scène A")); },
       QString::fromUtf8("This will replace binding to Scène A."),
       QString::fromUtf8("Cela remplacera l'association à Scène A.")},
      // the effect-mix pane and its loader
      {"layer 1", [](const auto& t) { return t.layer(1); }, "Layer", "Couche"},
      {"layer 2", [](const auto& t) { return t.layer(2); }, "Layers", "Couches"},
      {"effect mix", [](const auto& t) { return t.effectMixTitle(); }, "Effect Mix", "Mix d'effets"},
      {"load from library", [](const auto& t) { return t.loadFromLibrary(); }, "Load from Library",
       QString::fromUtf8("Charger depuis la bibliothèque")},
      {"save to library as", [](const auto& t) { return t.saveToLibraryAs(); }, "Save to Library As",
       QString::fromUtf8("Enregistrer dans la bibliothèque sous")},
      {"mix name", [](const auto& t) { return t.enterEffectMixName(); }, "Enter a new effect mix name",
       "Entrez un nom de mixage d'effets"},
      {"save failed", [](const auto& t) { return t.saveFailed(); }, "Save failed",
       QString::fromUtf8("Échec de l'enregistrement")},
      {"select mix", [](const auto& t) { return t.selectEffectMixToLoad(); }, "Select Effect Mix to Load",
       QString::fromUtf8("Sélectionnez le mix d'effets à charger")},
      {"loading replaces", [](const auto& t) { return t.loadingReplacesEffectMix(); },
       "Loading will replace the current effect mix.", "Le chargement remplacera le mix d'effets actuel."},
      {"blank mix", [](const auto& t) { return t.blankEffectMix(); }, "Blank Effect Mix",
       "Mix d'effets vide"},
      {"load", [](const auto& t) { return t.load(); }, "Load", "Charger"},
      // the Library's editors: parameters and the add-parameter dialog
      {"add parameter", [](const auto& t) { return t.addParameterTitle(); }, "Add Parameter",
       QString::fromUtf8("Ajouter un paramètre")},
      {"parameter name", [](const auto& t) { return t.parameterName(); }, "Name", "Nom"},
      {"kind color", [](const auto& t) { return t.parameterKindColor(); }, "Color", "Couleur"},
      {"kind integer", [](const auto& t) { return t.parameterKindInteger(); }, "Integer", "Entier"},
      {"kind float", [](const auto& t) { return t.parameterKindFloat(); }, "Float", "Flottant"},
      {"kind boolean", [](const auto& t) { return t.parameterKindBoolean(); }, "Boolean",
       QString::fromUtf8("Booléen")},
      {"parameter 1", [](const auto& t) { return t.parameter(1); }, "Parameter",
       QString::fromUtf8("Paramètre")},
      {"parameter 2", [](const auto& t) { return t.parameter(2); }, "Parameters",
       QString::fromUtf8("Paramètres")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both checks are non-fatal, so a wrong English text does not hide a wrong French one, and the
    // later rows still run.
    EXPECT_EQ(row.text(en), row.english);
    EXPECT_EQ(row.text(fr), row.french);
  }
}

// Unlike scene, the MIDI nouns take the plural for 0 in both languages, so French 0 and 1 differ
// here: Ports MIDI against Port MIDI. One plural rule shared by all nouns would break one of the
// two tables.
TEST(AppLocalizations, SettingsAndAboutTextsInBothLanguages) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    const char* name;
    std::function<QString(const AppLocalizations&)> text;
    QString english;
    QString french;
  };
  // Delete and Remove are separate messages although both read Supprimer in French; merging them
  // would lose the difference in English.
  const std::vector<Row> rows = {
      {"about", [](const auto& t) { return t.about(); }, "About", QString::fromUtf8("À propos")},
      {"input device", [](const auto& t) { return t.inputDevice(); }, "Input Device",
       QString::fromUtf8("Périphérique d'entrée")},
      {"port 0", [](const auto& t) { return t.midiPortNoun(0); }, "MIDI Ports", "Ports MIDI"},
      {"port 1", [](const auto& t) { return t.midiPortNoun(1); }, "MIDI Port", "Port MIDI"},
      {"port 2", [](const auto& t) { return t.midiPortNoun(2); }, "MIDI Ports", "Ports MIDI"},
      {"binding 0", [](const auto& t) { return t.midiBindingNoun(0); }, "MIDI Bindings", "Liaisons MIDI"},
      {"binding 1", [](const auto& t) { return t.midiBindingNoun(1); }, "MIDI Binding", "Liaison MIDI"},
      {"binding 2", [](const auto& t) { return t.midiBindingNoun(2); }, "MIDI Bindings", "Liaisons MIDI"},
      {"add ports", [](const auto& t) { return t.addMidiPorts(); }, "Add MIDI Ports",
       "Ajouter des ports MIDI"},
      {"delete label", [](const auto& t) { return t.deleteLabel(); }, "Delete", "Supprimer"},
      {"remove", [](const auto& t) { return t.remove(); }, "Remove", "Supprimer"},
      {"checking", [](const auto& t) { return t.checkingForUpdate(); }, "Checking for update...",
       QString::fromUtf8("Vérification des mises à jour...")},
      {"downloaded", [](const auto& t) { return t.updateDownloaded(); }, "Update downloaded",
       QString::fromUtf8("Mise à jour téléchargée")},
      {"acknowledgments", [](const auto& t) { return t.acknowledgments(); }, "Acknowledgments",
       "Reconnaissances"},
      {"back", [](const auto& t) { return t.back(); }, "Back", "Retour"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text(en), row.english);
    EXPECT_EQ(row.text(fr), row.french);
  }
}

// The territory plays no part: fr_CA and fr_FR both reach the catalogue fr, and en_US reaches en.
TEST(AppLocalizationsDelegate, SupportsEnglishAndFrenchByLanguageAlone) {
  struct Row {
    const char* locale;
    // The expected answer of isSupported. False does not mean that resolve fails, since that
    // returns a catalogue either way.
    bool supported;
    const char* name;
  };
  const Row rows[] = {
      {"en_US", true, "en"}, {"fr_CA", true, "fr"}, {"fr_FR", true, "fr"}, {"de_DE", false, "en"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    const QLocale locale(QString::fromLatin1(row.locale));
    EXPECT_EQ(AppLocalizationsDelegate::isSupported(locale), row.supported);
    // For de_DE the answer is en, while lookupAppLocalizations throws for the same locale. Code
    // that receives an arbitrary locale therefore needs resolve, or a check with isSupported
    // before the lookup.
    EXPECT_EQ(AppLocalizationsDelegate::resolve(locale).localeName(), QString::fromLatin1(row.name));
  }
}

TEST(AppLocalizations, LookupOfAnotherLanguageFails) {
  try {
    lookupAppLocalizations(QLocale(QLocale::German, QLocale::Germany));
    // FAIL ends the test by returning from it, so the handler below is entered only by an
    // exception from the lookup.
    FAIL() << "German must not load";
  } catch (const std::invalid_argument& error) {
    // Only the beginning is compared, so more text may follow. The quoted name shows that the
    // locale is reported with its territory, although the choice rests on the language.
    EXPECT_TRUE(QString::fromUtf8(error.what())
                    .startsWith("AppLocalizations.delegate failed to load unsupported locale \"de_DE\"."));
  }
}

// The widget here is a plain one with no AppLocalizationsScope around it, so its own locale is
// enough to pick the catalogue.
TEST(AppLocalizations, OfFollowsTheWidgetLocale) {
  QWidget widget;
  widget.setLocale(QLocale(QLocale::French, QLocale::Canada));
  EXPECT_EQ(AppLocalizations::of(widget).close(), "Fermer");
  // The second read shows that the locale is looked at again on a later call; the first answer is
  // not kept for the widget.
  widget.setLocale(QLocale(QLocale::English));
  EXPECT_EQ(AppLocalizations::of(widget).close(), "Close");
}

}  // namespace
}  // namespace glowmere
