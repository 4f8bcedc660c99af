#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "release_signing_key.h"
#include "update/core/json_value.h"

namespace glowmere::update::testing_support {

// A valid, unsigned ZIP descriptor for linux as decoded members.
JsonValue::Object minimalDescriptorMembers();
// A valid, unsigned index with one linux item.
JsonValue::Object minimalIndexMembers();

// Decodes a JSON text; objectOf requires an object.
JsonValue jsonOf(const QByteArray& text);
JsonValue::Object objectOf(const QByteArray& text);

// Sets the member at a dotted path ("install.inno.silentArgs"), creating objects on the way; with
// no value it removes the member.
void setMember(JsonValue::Object& root, const QString& dottedPath, std::optional<JsonValue> value);

// Strings and string lists as JSON values.
JsonValue text(const QString& value);
JsonValue texts(const QStringList& values);

// The members with a signature block whose value is `key`'s signature over the signing bytes that
// `signingBytes` computes from the members with an empty value.
JsonValue::Object signedMembers(JsonValue::Object members, const ReleaseSigningKey& key,
                                QByteArray (*signingBytes)(const JsonValue::Object&));
QByteArray descriptorSigningBytes(const JsonValue::Object& members);
QByteArray indexSigningBytes(const JsonValue::Object& members);

}  // namespace glowmere::update::testing_support
