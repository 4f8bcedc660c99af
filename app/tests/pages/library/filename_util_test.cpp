/*
 * Checks the two helpers that build export file names: deriveFilename, which turns a display name
 * into a plain stem, and withExtension, which completes a chosen path. The tests are tables of
 * inputs and exact results. One of them also goes through the accented characters one by one, and
 * counts them so that a lost entry is noticed.
 */
#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "pages/library/filename_util.h"

namespace glowmere {
namespace {

// The result may be empty, as for a name made only of Japanese characters or punctuation, so a
// caller has to expect a stem without any characters.
TEST(DeriveFilename, ReducesDisplayNamesToPlainLowerCaseStems) {
  struct Row {
    const char* why;
    QString name;
    QString expected;
  };
  // The rows also fix the order of the steps. In "a - b" the hyphen goes first, and the two spaces
  // then left side by side become one underscore. In "a_-_b" the same removal leaves two
  // underscores, which are not merged, because only whitespace runs are.
  const std::vector<Row> rows{
      {"spaces around and between", QStringLiteral("  My   Effect  "), QStringLiteral("my_effect")},
      {"accented capital and punctuation", QString::fromUtf8("Été 2024!"), QStringLiteral("ete_2024")},
      {"cedilla capital", QString::fromUtf8("Ça va?"), QStringLiteral("ca_va")},
      {"sharp s spelt double", QString::fromUtf8("Straße"), QStringLiteral("strasse")},
      {"capital OE ligature not in the table", QString::fromUtf8("Œuvre"), QStringLiteral("uvre")},
      {"lower-case ligatures", QString::fromUtf8("æon œil"), QStringLiteral("aeon_oeil")},
      {"combining acute composed first", QStringLiteral("e\u0301"), QStringLiteral("e")},
      {"capital with combining grave", QStringLiteral("A\u0300B"), QStringLiteral("ab")},
      {"Japanese only", QString::fromUtf8("日本語"), QString()},
      {"punctuation only", QStringLiteral("!?-.,"), QString()},
      {"hyphen leaves one run", QStringLiteral("a - b"), QStringLiteral("a_b")},
      {"underscores stay", QStringLiteral("a_-_b"), QStringLiteral("a__b")},
      {"tab between words", QStringLiteral("a\tb"), QStringLiteral("a_b")},
      {"no-break space between words", QStringLiteral("a\u00A0b"), QStringLiteral("a_b")},
      {"ideographic and thin spaces", QStringLiteral("a\u3000\u2009b"), QStringLiteral("a_b")},
      {"byte order mark trimmed", QStringLiteral("\uFEFFab\uFEFF"), QStringLiteral("ab")},
      {"underscores at the ends", QStringLiteral("_x_"), QStringLiteral("_x_")},
      {"digits kept", QStringLiteral("Mix 01"), QStringLiteral("mix_01")},
      {"y with diaeresis and its missing capital", QString::fromUtf8("ÿŸ"), QStringLiteral("y")},
      {"empty", QString(), QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(deriveFilename(row.name), row.expected);
  }
}

// Whitespace the toolkit counts as space but regular expressions do not is removed, not turned
// into an underscore.
TEST(DeriveFilename, OnlyTheRegularExpressionWhitespaceSeparatesWords) {
  // U+0085 is such a character: the letters around it are joined, unlike those around a tab or a
  // no-break space.
  EXPECT_EQ(deriveFilename(QStringLiteral("a\u0085b")), QStringLiteral("ab"));
}

// Each character is passed alone, so a wrong mapping can't hide behind its neighbours. Capitals
// give the lower-case form too.
TEST(DeriveFilename, EveryMappedCharacterBecomesItsPlainForm) {
  struct Row {
    const char16_t* characters;
    const char* plain;
  };
  const std::vector<Row> rows{
      {u"\u00E1\u00E0\u00E2\u00E4\u00E3\u00E5\u00C1\u00C0\u00C2\u00C4\u00C3\u00C5", "a"},
      {u"\u00E9\u00E8\u00EA\u00EB\u00C9\u00C8\u00CA\u00CB", "e"},
      {u"\u00ED\u00EC\u00EE\u00EF\u00CD\u00CC\u00CE\u00CF", "i"},
      {u"\u00F3\u00F2\u00F4\u00F6\u00F5\u00F8\u00D3\u00D2\u00D4\u00D6\u00D5\u00D8", "o"},
      {u"\u00FA\u00F9\u00FB\u00FC\u00DA\u00D9\u00DB\u00DC", "u"},
      {u"\u00FD\u00FF\u00DD", "y"},
      {u"\u00F1\u00D1", "n"},
      {u"\u00E7\u00C7", "c"},
      {u"\u00DF", "ss"},
      {u"\u00E6", "ae"},
      {u"\u0153", "oe"},
  };
  // Counts the characters across all rows, not the rows.
  int mapped = 0;
  for (const Row& row : rows) {
    // The literal's closing null ends the loop, and the count goes up along with the pointer.
    for (const char16_t* c = row.characters; *c; ++c, ++mapped) {
      SCOPED_TRACE(QString(QChar(*c)).toStdString());
      EXPECT_EQ(deriveFilename(QString(QChar(*c))), QString::fromLatin1(row.plain));
    }
  }
  // The rows hold 12, 8, 8, 12, 8, 3, 2, 2, 1, 1 and 1 characters, 58 together. Adding a mapping
  // means changing this number as well.
  EXPECT_EQ(mapped, 58);
  // These three capitals have no plain form although their lower-case partners do, so they are
  // dropped and leave nothing.
  for (const char16_t missing : {u'\u0178', u'\u00C6', u'\u0152'}) {
    SCOPED_TRACE(QString(QChar(missing)).toStdString());
    EXPECT_EQ(deriveFilename(QString(QChar(missing))), QString());
  }
}

// The path is otherwise kept as typed: an extension in another case is accepted and not rewritten.
TEST(WithExtension, AddsTheExtensionUnlessTheNameEndsInItInAnyCase) {
  struct Row {
    const char* path;
    const char* extension;
    const char* expected;
  };
  // The dot is part of the match, so "showgmmix" still gets ".gmmix". Only the end of the path
  // counts, so a folder called "a.gmmix" doesn't stand in for the file's own extension, and
  // another known extension is kept and added to.
  const std::vector<Row> rows{
      {"/home/u/summer", "gmeffect", "/home/u/summer.gmeffect"},
      {"/home/u/summer.gmeffect", "gmeffect", "/home/u/summer.gmeffect"},
      {"/home/u/notes.txt", "gmeffect", "/home/u/notes.txt.gmeffect"},
      {"/home/u/Up.GMEFFECT", "gmeffect", "/home/u/Up.GMEFFECT"},
      {"/home/u/Show.GmMix", "gmmix", "/home/u/Show.GmMix"},
      {"/home/u/show.gmeffect", "gmmix", "/home/u/show.gmeffect.gmmix"},
      {"/home/u/showgmmix", "gmmix", "/home/u/showgmmix.gmmix"},
      {"/home/u/a.gmmix/b", "gmmix", "/home/u/a.gmmix/b.gmmix"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(withExtension(QString::fromLatin1(row.path), QString::fromLatin1(row.extension)),
              QString::fromLatin1(row.expected));
  }
}

}  // namespace
}  // namespace glowmere
