/*
 * Builds JSON documents for the update tests, edits them by dotted path and signs them. A typical
 * test takes the minimal members, adjusts them with setMember and passes them to signedMembers
 * with the function that yields the signing bytes for that kind of document.
 */
#include "release_test_documents.h"

#include "update/core/json_reader.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"

namespace glowmere::update::testing_support {

JsonValue jsonOf(const QByteArray& text) {
  return readJson(text);
}

JsonValue::Object objectOf(const QByteArray& text) {
  return readJson(text).toObject();
}

JsonValue::Object minimalDescriptorMembers() {
  return objectOf(R"({"schemaVersion":3,"packageId":"brightfoldinc_glowmere","appName":"Glowmere",
      "version":"1.5.0","buildNumber":150,"platform":"linux","channel":"stable",
      "artifact":{"kind":"zip","url":"https://updates.glowmere.invalid/1.5.0/glowmere-linux.zip",
        "sha256":"3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7","length":1048576},
      "install":{"strategy":"directoryReplace"},"minimumUpdaterVersion":"3.0.0",
      "generatedAt":"2026-12-01T09:30:00.000Z"})");
}

JsonValue::Object minimalIndexMembers() {
  return objectOf(R"({"schemaVersion":3,"appName":"Glowmere","items":[
      {"version":"1.5.0","buildNumber":150,"platform":"linux","channel":"stable",
       "release":"https://updates.glowmere.invalid/1.5.0/release.json"}]})");
}

// Works by recursion: "signature.value" takes the "signature" object, sets "value" in a copy of
// it, and stores the copy back under "signature".
void setMember(JsonValue::Object& root, const QString& dottedPath, std::optional<JsonValue> value) {
  const qsizetype dot = dottedPath.indexOf(u'.');
  if (dot < 0) {
    if (value) {
      root.insert_or_assign(dottedPath, std::move(*value));
    } else {
      root.erase(dottedPath);
    }
    return;
  }
  const QString head = dottedPath.left(dot);
  const auto existing = root.find(head);
  // A member on the path that is missing or is not an object is replaced by an empty object.
  JsonValue::Object child = existing != root.end() && existing->second.type() == JsonValue::Type::Object
                                ? existing->second.toObject()
                                : JsonValue::Object{};
  setMember(child, dottedPath.mid(dot + 1), std::move(value));
  // Removal passes through here too, so removing "a.b" from an empty root leaves an empty object
  // under "a".
  root.insert_or_assign(head, JsonValue::object(std::move(child)));
}

JsonValue text(const QString& value) {
  return JsonValue::string(value);
}

JsonValue texts(const QStringList& values) {
  JsonValue::Array items;
  for (const QString& value : values) {
    items.push_back(JsonValue::string(value));
  }
  return JsonValue::array(std::move(items));
}

// Takes the members by value, so the caller's document stays unsigned. An existing signature block
// is replaced.
JsonValue::Object signedMembers(JsonValue::Object members, const ReleaseSigningKey& key,
                                QByteArray (*signingBytes)(const JsonValue::Object&)) {
  setMember(members, QStringLiteral("signature"),
            JsonValue::object({{QStringLiteral("algorithm"), text(QStringLiteral("ed25519"))},
                               {QStringLiteral("publicKeyId"), text(key.id())},
                               {QStringLiteral("value"), text(QString())}}));
  // Must follow the insertion of the block, since the signing bytes include its key id.
  setMember(members, QStringLiteral("signature.value"), text(key.sign(signingBytes(members))));
  return members;
}

// Parses the members first, so members that do not form a valid descriptor fail here, before
// anything is signed.
QByteArray descriptorSigningBytes(const JsonValue::Object& members) {
  return ReleaseDescriptor::fromJson(members).canonicalSignatureBytes();
}

QByteArray indexSigningBytes(const JsonValue::Object& members) {
  return ReleaseIndex::fromJson(members).canonicalSignatureBytes();
}

}  // namespace glowmere::update::testing_support
