#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/l10n/app_localizations.h"

// Every message of the catalogue, read from its table and rendered in both languages with counts
// of each plural form and marked texts for its parameters.
namespace glowmere {
namespace {

const QString kArgument = QStringLiteral("<<value>>");

template <typename Parameter>
constexpr bool kIsText = std::is_same_v<std::decay_t<Parameter>, QString>;

template <typename Parameter>
auto plainValue(qint64 count) {
  if constexpr (kIsText<Parameter>) {
    return kArgument;
  } else {
    return count;
  }
}

// A parameter as one rendering shows it: its text, or its count in the compact number format.
struct MarkedParameter {
  QString shown;
  bool text;
};

// Each parameter's own value: a text naming it, or a count below 1,000 that no text holds.
template <typename Parameter>
auto markedValue(std::size_t index) {
  if constexpr (kIsText<Parameter>) {
    return QStringLiteral("<<parameter %1>>").arg(index);
  } else {
    return static_cast<qint64>(37 + 11 * index);
  }
}

template <typename Parameter>
MarkedParameter marked(std::size_t index) {
  if constexpr (kIsText<Parameter>) {
    return {markedValue<Parameter>(index), true};
  } else {
    return {QString::number(markedValue<Parameter>(index)), false};
  }
}

struct CatalogueMessage {
  const char* name;
  // Every count parameter takes the count, every text parameter kArgument.
  std::function<QString(const AppLocalizations&, qint64)> render;
  // Every parameter takes its marked value.
  std::function<QString(const AppLocalizations&)> renderMarked;
  std::vector<MarkedParameter> parameters;
  // Whether it shows a text it is given.
  bool showsArgument;
};

template <typename... Parameters, std::size_t... Index>
CatalogueMessage catalogueMessage(const char* name, QString (AppLocalizations::*member)(Parameters...) const,
                                  std::index_sequence<Index...>) {
  return {
      name,
      [member](const AppLocalizations& texts, [[maybe_unused]] qint64 count) {
        return (texts.*member)(plainValue<Parameters>(count)...);
      },
      [member](const AppLocalizations& texts) { return (texts.*member)(markedValue<Parameters>(Index)...); },
      {marked<Parameters>(Index)...},
      (kIsText<Parameters> || ...)};
}

template <typename... Parameters>
CatalogueMessage catalogueMessage(const char* name,
                                  QString (AppLocalizations::*member)(Parameters...) const) {
  return catalogueMessage(name, member, std::index_sequence_for<Parameters...>{});
}

const std::vector<CatalogueMessage>& everyMessage() {
  static const std::vector<CatalogueMessage> messages = {
#define APP_MESSAGE(member, parameters, english, french) catalogueMessage(#member, &AppLocalizations::member),
#include "kit/l10n/app_messages.def"
#undef APP_MESSAGE
  };
  return messages;
}

TEST(CatalogueMessages, EveryMessageRendersWholeInBothLanguages) {
  // A doubled quote is an escape of a message format shown as text; braces, a per cent sign and
  // a digit, or a dollar sign before a name are placeholders left unreplaced.
  const QRegularExpression leftover(QStringLiteral("''|\\{\\w*\\}|%\\d|\\$\\w"));
  for (const QLocale::Language language : {QLocale::English, QLocale::French}) {
    const AppLocalizations& texts = lookupAppLocalizations(QLocale(language));
    for (const CatalogueMessage& message : everyMessage()) {
      for (const qint64 count : {0, 1, 2, 5, 1500}) {
        SCOPED_TRACE(texts.localeName().toStdString() + " " + message.name + " " + std::to_string(count));
        const QString text = message.render(texts, count);
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_FALSE(leftover.match(text).hasMatch()) << text.toStdString();
        if (message.showsArgument) {
          EXPECT_TRUE(text.contains(kArgument)) << text.toStdString();
        }
      }
    }
  }
}

TEST(CatalogueMessages, EachParameterShowsInBothLanguages) {
  // A text parameter shows in both texts; a count shows in both or only chooses the form in both.
  const AppLocalizations& english = lookupAppLocalizations(QLocale(QLocale::English));
  const AppLocalizations& french = lookupAppLocalizations(QLocale(QLocale::French));
  for (const CatalogueMessage& message : everyMessage()) {
    const QString englishText = message.renderMarked(english);
    const QString frenchText = message.renderMarked(french);
    for (const MarkedParameter& parameter : message.parameters) {
      SCOPED_TRACE(std::string(message.name) + " " + parameter.shown.toStdString() + ": " +
                   englishText.toStdString() + " / " + frenchText.toStdString());
      if (parameter.text) {
        EXPECT_TRUE(englishText.contains(parameter.shown));
        EXPECT_TRUE(frenchText.contains(parameter.shown));
      } else {
        EXPECT_EQ(englishText.contains(parameter.shown), frenchText.contains(parameter.shown));
      }
    }
  }
}

TEST(CatalogueMessages, TheListHoldsEveryMemberOfTheCatalogue) {
  // The list is read from the message table; a message declared in the header beside it would
  // escape the tests above.
  QFile header(QStringLiteral(GLOWMERE_CATALOGUE_HEADER));
  ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << GLOWMERE_CATALOGUE_HEADER;
  const QString declarations = QString::fromUtf8(header.readAll());
  QSet<QString> listed;
  for (const CatalogueMessage& message : everyMessage()) listed.insert(QString::fromUtf8(message.name));
  const QRegularExpression member(QStringLiteral("virtual QString (\\w+)\\("));
  for (const QRegularExpressionMatch& match : member.globalMatch(declarations)) {
    EXPECT_TRUE(listed.contains(match.captured(1))) << match.captured(1).toStdString() << " is not rendered";
  }
}

}  // namespace
}  // namespace glowmere
