/*
 * Makes file names for export. deriveFilename() passes a name through fixed steps: compose, spell
 * accents plainly, drop what is not allowed, trim, then lower the case and join words, so " Été à
 * Paris! " becomes "ete_a_paris". withExtension() is separate and works on whole paths.
 */
#include "pages/library/filename_util.h"

#include <QHash>

namespace glowmere {
namespace {

// The accented letters spelt with plain ASCII; the capitals of ÿ, æ and œ are deliberately absent.
const QHash<char16_t, QString>& replacements() {
  // Built on the first call and shared afterwards.
  static const QHash<char16_t, QString> table = [] {
    QHash<char16_t, QString> made;
    const auto add = [&made](const char16_t* characters, const char* replacement) {
      for (const char16_t* c = characters; *c; ++c) made.insert(*c, QString::fromLatin1(replacement));
    };
    add(u"\u00E1\u00E0\u00E2\u00E4\u00E3\u00E5", "a");
    add(u"\u00E9\u00E8\u00EA\u00EB", "e");
    add(u"\u00ED\u00EC\u00EE\u00EF", "i");
    add(u"\u00F3\u00F2\u00F4\u00F6\u00F5\u00F8", "o");
    add(u"\u00FA\u00F9\u00FB\u00FC", "u");
    add(u"\u00FD\u00FF", "y");
    add(u"\u00F1", "n");
    add(u"\u00E7", "c");
    add(u"\u00DF", "ss");
    add(u"\u00E6", "ae");
    add(u"\u0153", "oe");
    add(u"\u00C1\u00C0\u00C2\u00C4\u00C3\u00C5", "A");
    add(u"\u00C9\u00C8\u00CA\u00CB", "E");
    add(u"\u00CD\u00CC\u00CE\u00CF", "I");
    add(u"\u00D3\u00D2\u00D4\u00D6\u00D5\u00D8", "O");
    add(u"\u00DA\u00D9\u00DB\u00DC", "U");
    add(u"\u00DD", "Y");
    add(u"\u00D1", "N");
    add(u"\u00C7", "C");
    return made;
  }();
  return table;
}

// Whitespace as regular expressions know it (\s), not the toolkit's wider notion of a space.
bool isWhitespace(char16_t c) {
  switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case u'\u00A0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202F':
    case u'\u205F':
    case u'\u3000':
    case u'\uFEFF':
      return true;
    default:
      return c >= u'\u2000' && c <= u'\u200A';
  }
}

// Whitespace stays for now because deriveFilename() needs it to find word breaks.
bool isKept(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         isWhitespace(c);
}

}  // namespace

QString deriveFilename(const QString& name) {
  // Composing first makes both spellings of a letter behave alike: "c" with a combining caron
  // becomes "č", which the table lacks, so it is dropped just as the single character is.
  const QString composed = name.normalized(QString::NormalizationForm_C);
  QString replaced;
  replaced.reserve(composed.size());
  for (const QChar unit : composed) {
    const auto found = replacements().constFind(unit.unicode());
    if (found != replacements().constEnd()) {
      replaced += *found;
    } else {
      replaced += unit;
    }
  }
  QString kept;
  kept.reserve(replaced.size());
  for (const QChar unit : replaced) {
    if (isKept(unit.unicode())) kept += unit;
  }
  // Trimming follows the filter because dropped signs can bare whitespace: "! Warm" is " Warm" by
  // now.
  qsizetype begin = 0;
  qsizetype end = kept.size();
  while (begin < end && isWhitespace(kept.at(begin).unicode())) ++begin;
  while (end > begin && isWhitespace(kept.at(end - 1).unicode())) --end;
  // Only ASCII letters are left to lower; whitespace runs become one underscore.
  QString result;
  // An underscore is written only when a further character follows, so "Warm & Cold", by now with
  // two spaces, gives "warm_cold".
  bool inWhitespace = false;
  for (const QChar unit : kept.mid(begin, end - begin)) {
    if (isWhitespace(unit.unicode())) {
      inWhitespace = true;
      continue;
    }
    if (inWhitespace) result += u'_';
    inWhitespace = false;
    result += unit.toLower();
  }
  return result;
}

QString withExtension(const QString& path, const QString& extension) {
  // The dot is part of the test, so "mygmeffect" still gets ".gmeffect"; a path already extended
  // comes back unchanged, so a second call adds nothing.
  const QString suffix = QLatin1Char('.') + extension;
  return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

}  // namespace glowmere
