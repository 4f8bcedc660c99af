/*
 * Turns the fields of a pending install into a recovery marker, the marker into one line of JSON,
 * and such JSON back into a marker. Building is strict: identifiers must match their patterns and
 * the other mandatory texts must not be blank. Reading is looser: four members are required, and
 * the rest may be missing or null, so code that takes a marker from a file must check those before
 * using them. Writer and reader share no key table, so a renamed or added member has to be changed
 * in both.
 */
#include "update/install/update_install_recovery_marker.h"

#include <QRegularExpression>
#include <utility>

#include "update/core/canonical_json_writer.h"
#include "update/core/json_reader.h"
#include "update/core/json_value.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// Gives back the trimmed text, so " stable " is stored as "stable"; the error carries the value as
// it was passed in.
QString requireNonEmpty(const QString& name, const QString& value) {
  QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) {
    throw UpdateArgumentError(name, QStringLiteral("must not be blank"), value);
  }
  return trimmed;
}

// The match may lie anywhere in the text, so a pattern has to bring its own ^ and $ to cover the
// whole value. Trimming comes first, which also removes a final line break that $ would let
// through.
QString requireMatch(const QString& name, const QString& value, const QRegularExpression& pattern,
                     const QString& message) {
  QString trimmed = value.trimmed();
  if (!pattern.match(trimmed).hasMatch()) {
    throw UpdateArgumentError(name, message, value);
  }
  return trimmed;
}

QByteArray jsonText(const QString& text) {
  return writeCanonicalJson(JsonValue::string(text));
}

// No value becomes a bare null, while an empty string stays a quoted empty string;
// optionalMarkerString keeps the two apart when reading.
QByteArray jsonText(const std::optional<QString>& text) {
  return text ? jsonText(*text) : QByteArrayLiteral("null");
}

QByteArray jsonText(const std::optional<std::int64_t>& integer) {
  return integer ? QByteArray::number(static_cast<qlonglong>(*integer)) : QByteArrayLiteral("null");
}

// The pointer leads into `object` and is valid only as long as that lives unchanged; null means
// the key is absent.
const JsonValue* member(const JsonValue::Object& object, const QString& key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &found->second;
}

// An absent key, a null, another type and an empty string all fail with the same message. Blanks
// are not trimmed here, so a text of spaces passes.
QString requiredMarkerString(const JsonValue::Object& object, const QString& key) {
  const JsonValue* value = member(object, key);
  if (value == nullptr || value->type() != JsonValue::Type::String || value->toString().isEmpty()) {
    throw UpdateFormatError(QStringLiteral("Recovery marker is missing %1.").arg(key));
  }
  return value->toString();
}

std::optional<QString> optionalMarkerString(const JsonValue::Object& object, const QString& key) {
  const JsonValue* value = member(object, key);
  if (value == nullptr || value->isNull()) {
    return std::nullopt;
  }
  if (value->type() != JsonValue::Type::String) {
    throw UpdateFormatError(QStringLiteral("Recovery marker %1 must be a string or null.").arg(key));
  }
  return value->toString();
}

// A wrong type raises UpdateTypeError, unlike the UpdateFormatError of the string readers, so a
// handler for one may not cover the other. A quoted "42" is refused, not converted.
std::optional<std::int64_t> optionalMarkerInteger(const JsonValue::Object& object, const QString& key) {
  const JsonValue* value = member(object, key);
  if (value == nullptr || value->isNull()) {
    return std::nullopt;
  }
  if (value->type() != JsonValue::Type::Integer) {
    throw UpdateTypeError(QStringLiteral("Recovery marker %1 must be an integer or null, not %2.")
                              .arg(key, JsonValue::describeType(value->type())));
  }
  return value->toInteger();
}

}  // namespace

UpdateInstallRecoveryMarker UpdateInstallRecoveryMarker::pendingV3(const PendingInstallFields& fields) {
  // Compiled once, on the first call. The third group must start with 1 to 5 and the fourth with
  // 8, 9, a or b; capital letters fail, since the pattern is case-sensitive.
  static const QRegularExpression kLowercaseUuid(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  static const QRegularExpression kLowercaseSha256(QStringLiteral("^[0-9a-f]{64}$"));
  UpdateInstallRecoveryMarker marker;
  // The checks run in this order and the first failure ends the call, so with several bad fields
  // only the earliest is reported.
  marker.transactionId = requireMatch(QStringLiteral("transactionId"), fields.transactionId, kLowercaseUuid,
                                      QStringLiteral("must be a lowercase UUID"));
  marker.expectedPackageId = requireNonEmpty(QStringLiteral("expectedPackageId"), fields.expectedPackageId);
  marker.updateVersion = requireNonEmpty(QStringLiteral("updateVersion"), fields.updateVersion);
  marker.channel = requireNonEmpty(QStringLiteral("channel"), fields.channel);
  marker.stagingPath = requireNonEmpty(QStringLiteral("stagingPath"), fields.stagingPath);
  marker.stageProvenanceSha256 =
      requireMatch(QStringLiteral("stageProvenanceSha256"), fields.stageProvenanceSha256, kLowercaseSha256,
                   QStringLiteral("must be lowercase 64-hex SHA-256"));
  marker.createdAt = fields.createdAt;
  marker.packageVersion = requireNonEmpty(QStringLiteral("packageVersion"), fields.packageVersion);
  marker.platform = requireNonEmpty(QStringLiteral("platform"), fields.platform);
  // These three are taken over unchecked and untrimmed; without a value they end up as null in the
  // file.
  marker.appVersion = fields.appVersion;
  marker.updateBuildNumber = fields.updateBuildNumber;
  marker.diagnosticsText = fields.diagnosticsText;
  return marker;
}

QByteArray UpdateInstallRecoveryMarker::toFileBytes() const {
  // The array fixes the order of the members in the file, so equal markers give equal bytes.
  // Reading goes by key and does not depend on it.
  const std::pair<const char*, QByteArray> members[] = {
      {"createdAt", jsonText(createdAt.toString())},
      {"packageVersion", jsonText(packageVersion)},
      {"platform", jsonText(platform)},
      {"channel", jsonText(channel)},
      {"appVersion", jsonText(appVersion)},
      {"updateVersion", jsonText(updateVersion)},
      {"updateBuildNumber", jsonText(updateBuildNumber)},
      {"expectedPackageId", jsonText(expectedPackageId)},
      {"stagingPath", jsonText(stagingPath)},
      {"stageProvenanceSha256", jsonText(stageProvenanceSha256)},
      {"diagnosticsText", jsonText(diagnosticsText)},
      {"transactionId", jsonText(transactionId)},
  };
  QByteArray bytes("{");
  for (const auto& [key, value] : members) {
    // A size of 1 means only the brace is there: the first member gets no comma, each later one is
    // preceded by one.
    if (bytes.size() > 1) {
      bytes.append(',');
    }
    bytes.append('"').append(key).append("\":").append(value);
  }
  return bytes.append("}\n");
}

UpdateInstallRecoveryMarker UpdateInstallRecoveryMarker::fromFileBytes(const QByteArray& bytes) {
  const JsonValue json = readJson(bytes);
  // Checked before toObject, since valid JSON may also be an array or a plain value.
  if (json.type() != JsonValue::Type::Object) {
    throw UpdateFormatError(QStringLiteral("Recovery marker is not a JSON object."));
  }
  // Refers into `json`, which therefore has to stay alive until the last member is read.
  const JsonValue::Object& object = json.toObject();
  UpdateInstallRecoveryMarker marker;
  marker.createdAt = UpdateInstant::parse(requiredMarkerString(object, QStringLiteral("createdAt")));
  marker.packageVersion = requiredMarkerString(object, QStringLiteral("packageVersion"));
  marker.platform = requiredMarkerString(object, QStringLiteral("platform"));
  marker.channel = requiredMarkerString(object, QStringLiteral("channel"));
  // From here on a missing member is accepted, except that a present one of the wrong type still
  // fails the whole read.
  marker.appVersion = optionalMarkerString(object, QStringLiteral("appVersion"));
  marker.updateVersion = optionalMarkerString(object, QStringLiteral("updateVersion"));
  marker.updateBuildNumber = optionalMarkerInteger(object, QStringLiteral("updateBuildNumber"));
  marker.expectedPackageId = optionalMarkerString(object, QStringLiteral("expectedPackageId"));
  marker.stagingPath = optionalMarkerString(object, QStringLiteral("stagingPath"));
  marker.stageProvenanceSha256 = optionalMarkerString(object, QStringLiteral("stageProvenanceSha256"));
  marker.diagnosticsText = optionalMarkerString(object, QStringLiteral("diagnosticsText"));
  marker.transactionId = optionalMarkerString(object, QStringLiteral("transactionId"));
  return marker;
}

}  // namespace glowmere::update
