/*
 * Checks the texts of the English and French catalogues and the ways to get hold of one. The
 * lookup takes a locale and throws for a language it doesn't have, the delegate says beforehand
 * whether a locale is supported and falls back to English, and of() picks the catalogue from a
 * widget's locale. The message tests compare whole sentences, so plural form, number format and
 * spacing are checked together.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>

#include "l10n/app_localizations.h"

namespace glowmere {
namespace {

TEST(AppLocalizations, FilesImportedPicksTheFormAndCompactCount) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    qint64 count;
    QString english;
    QString french;
  };
  // Zero has a sentence of its own without a number. Larger counts are shortened, 12345 to 12K;
  // French puts a no-break space, U+00A0, before the unit, which looks like a plain space but
  // doesn't compare equal to one.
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
  // Both numbers go through the short format, which leaves 3 as it is and makes 12345 into 12K.
  EXPECT_EQ(en.importingFileOf(3, 12345), "Importing file 3 of 12K");
  EXPECT_EQ(fr.importingFileOf(1, 2), "Importation du fichier 1 sur 2");
  EXPECT_EQ(en.errorImporting("a.json", "bad"), "Error importing a.json: bad");
  // The space before the colon belongs to the French sentence, not to the file name put in.
  EXPECT_EQ(fr.errorImporting("a.json", "bad"), "Erreur lors de l'importation de a.json : bad");
}

TEST(AppLocalizations, TheToolkitsButtonLabelsInBothLanguages) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fr = lookupAppLocalizations(QLocale(QLocale::French));
  EXPECT_EQ(en.cancelButtonLabel(), "Cancel");
  EXPECT_EQ(fr.cancelButtonLabel(), "Annuler");
  EXPECT_EQ(en.saveButtonLabel(), "Save");
  EXPECT_EQ(fr.saveButtonLabel(), "Enregistrer");
}

TEST(AppLocalizationsDelegate, SupportsEnglishAndFrenchByLanguageAlone) {
  struct Row {
    const char* locale;
    bool supported;
    const char* name;
  };
  // The territory plays no part: fr_CA and fr_FR both give fr. German is reported as unsupported,
  // yet still resolves, to en.
  const Row rows[] = {
      {"en_US", true, "en"}, {"fr_CA", true, "fr"}, {"fr_FR", true, "fr"}, {"de_DE", false, "en"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    const QLocale locale(QString::fromLatin1(row.locale));
    EXPECT_EQ(AppLocalizationsDelegate::isSupported(locale), row.supported);
    EXPECT_EQ(AppLocalizationsDelegate::resolve(locale).localeName(), QString::fromLatin1(row.name));
  }
}

TEST(AppLocalizations, LookupOfAnotherLanguageFails) {
  try {
    lookupAppLocalizations(QLocale(QLocale::German, QLocale::Germany));
    // Reached only if nothing was thrown. An exception of another type passes the handler below
    // and fails the test as well.
    FAIL() << "German must not load";
  } catch (const std::invalid_argument& error) {
    // Only the start is compared, up to the locale's name, so the advice that follows can be
    // reworded freely.
    EXPECT_TRUE(QString::fromUtf8(error.what())
                    .startsWith("AppLocalizations.delegate failed to load unsupported locale \"de_DE\"."));
  }
}

TEST(AppLocalizations, OfFollowsTheWidgetLocale) {
  QWidget widget;
  widget.setLocale(QLocale(QLocale::French, QLocale::Canada));
  EXPECT_EQ(AppLocalizations::of(widget).close(), "Fermer");
  // The same widget gives the other language at once, so of() has to read the locale on each call.
  widget.setLocale(QLocale(QLocale::English));
  EXPECT_EQ(AppLocalizations::of(widget).close(), "Close");
}

}  // namespace
}  // namespace glowmere
