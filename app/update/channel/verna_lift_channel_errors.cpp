/*
 * Builds the texts of the channel's two error types and turns channel values into readable text
 * for them. channelValueText passes a top-level text through unchanged and leaves the rest to
 * jsonText, which calls itself for the items of lists and maps.
 */
#include "update/channel/verna_lift_channel_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <utility>

namespace glowmere::update {

namespace {

QString quotedJsonText(const std::string& text) {
  // QJsonValue's own quoting, taken from a one-element array's compact form "[...]".
  QString array = QString::fromUtf8(
      QJsonDocument(QJsonArray{QJsonValue(QString::fromStdString(text))}).toJson(QJsonDocument::Compact));
  // Drops the two brackets: the text a"b gives the array ["a\"b"], of which "a\"b" remains, quotes
  // and escapes included.
  return array.mid(1, array.size() - 2);
}

QString jsonText(const runner::ChannelValue& value) {
  if (const bool* flag = value.asBool()) {
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
  }
  if (const std::int64_t* integer = value.asInteger()) {
    return QString::number(*integer);
  }
  if (const std::string* text = value.asString()) {
    return quotedJsonText(*text);
  }
  if (const runner::ChannelValue::List* list = value.asList()) {
    QStringList items;
    for (const runner::ChannelValue& item : *list) {
      items.append(jsonText(item));
    }
    return QStringLiteral("[") + items.join(QLatin1Char(',')) + QStringLiteral("]");
  }
  if (const runner::ChannelValue::Map* map = value.asMap()) {
    QStringList entries;
    // Entries keep the order in which the map yields them; keys go through the same quoting as
    // text values.
    for (const auto& [key, item] : *map) {
      entries.append(quotedJsonText(key) + QLatin1Char(':') + jsonText(item));
    }
    return QStringLiteral("{") + entries.join(QLatin1Char(',')) + QStringLiteral("}");
  }
  // Null ends here, and so does a value of a kind not tested above.
  return QStringLiteral("null");
}

}  // namespace

// Only the outermost text stays unquoted: abc gives abc, while a list holding it gives ["abc"].
QString channelValueText(const runner::ChannelValue& value) {
  if (const std::string* text = value.asString()) {
    return QString::fromStdString(*text);
  }
  return jsonText(value);
}

// The base class is built first, so `code` and `details` are still whole when the message is
// formatted and are moved into the members afterwards. With code E1, message bad and null details
// the text is "Platform error E1: bad (details: null)".
VernaLiftPlatformError::VernaLiftPlatformError(QString code, const QString& message,
                                               runner::ChannelValue details)
    : UpdateError(message, QStringLiteral("Platform error %1: %2 (details: %3)")
                               .arg(code, message, channelValueText(details))),
      code_(std::move(code)),
      details_(std::move(details)) {}

VernaLiftMissingPluginError::VernaLiftMissingPluginError(const QString& method)
    : UpdateError(QStringLiteral("No plugin answers %1 on channel verna_lift").arg(method),
                  QStringLiteral("No plugin answers %1 on channel verna_lift").arg(method)) {}

}  // namespace glowmere::update
