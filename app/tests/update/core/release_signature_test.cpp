/*
 * Tests the trust chain of update releases from the bottom up: strict base64 decoding, normalising
 * the map of public keys, verifying signed descriptors and indexes, and the raw Ed25519 check. The
 * signed documents are built in memory: minimal members get a signature block from a fixed test
 * key, a test changes some of them, and the result is parsed again before it is verified. An edit
 * therefore reaches the verifier through the same parsing and signing bytes as a real document.
 * The Ed25519 vectors come from a test data file instead.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <optional>

#include "release_signing_key.h"
#include "release_test_documents.h"
#include "update/core/ed25519_check.h"
#include "update/core/json_reader.h"
#include "update/core/release_base64.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_public_keys.h"
#include "update/core/release_signature_verifiers.h"
#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

using testing_support::otherTestKey;
using testing_support::releaseTestKey;
using testing_support::setMember;
using testing_support::text;

// The row pairs show why unused bits matter. In "+w==" the letters stand for 62 and 48, or 111110
// 110000: the first eight bits give 0xfb and the last four are zero. "+x==" ends in 0001 instead,
// so it is refused, although a lenient decoder would return the same byte. Likewise "+/8=" leaves
// two zero bits and "+/9=" leaves 01. Each byte string thus has one accepted spelling per
// alphabet.
TEST(ReleaseBase64Test, DecodesPaddedTextOnly) {
  struct Row {
    const char* name;
    const char* text;
    Base64Alphabets alphabets;
    // No value means the text is refused. The "empty" row expects a present but empty array, so an
    // empty text counts as a successful decoding of zero bytes.
    std::optional<QByteArray> bytes;
  };
  constexpr auto kStandard = Base64Alphabets::Standard;
  // Accepting both alphabets still means one of them per text: "-_-_" decodes, but "+_-/" mixes
  // them and fails.
  constexpr auto kEither = Base64Alphabets::StandardOrUrlSafe;
  const Row rows[] = {
      {"one byte", "+w==", kStandard, QByteArray("\xfb")},
      {"two bytes", "+/8=", kStandard, QByteArray("\xfb\xff")},
      {"three bytes", "+/+/", kStandard, QByteArray("\xfb\xff\xbf")},
      {"empty", "", kStandard, QByteArray()},
      {"URL-safe in the standard alphabet", "-_-_", kStandard, std::nullopt},
      {"URL-safe where allowed", "-_-_", kEither, QByteArray("\xfb\xff\xbf")},
      {"mixed alphabets", "+_-/", kEither, std::nullopt},
      {"bits under two padding signs", "+x==", kStandard, std::nullopt},
      {"bits under one padding sign", "+/9=", kStandard, std::nullopt},
      {"unpadded", "+w", kStandard, std::nullopt},
      {"padding in an earlier group", "+w==+w==", kStandard, std::nullopt},
      {"padding in third place only", "+w=w", kStandard, std::nullopt},
      {"three padding signs", "+===", kStandard, std::nullopt},
      {"line break", "+w==\n", kStandard, std::nullopt},
      {"blank inside", "+w =", kStandard, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(decodePaddedBase64(QString::fromLatin1(row.text), row.alphabets), row.bytes);
  }
}

// Turns the outcome into one string, so a table can compare it with the exact message it expects.
// An action that does not throw yields the placeholder, which shows up as a mismatch. Only
// UpdateFormatError is caught; another exception type escapes and fails the test.
QString formatErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const UpdateFormatError& error) {
    return error.message();
  }
  return QStringLiteral("<no error>");
}

// Each row breaks one rule and pins its message. Messages about a key name the trimmed id, and the
// last row shows that one good key does not excuse a bad one after it. The key text itself is not
// trimmed: a newline or blank around it is an error. In the URL-safe row 32 bytes of 0xfb encode
// to text starting with "-_v7", correctly padded, so only the alphabet is wrong.
TEST(ReleasePublicKeysTest, ChecksTheMapInOrder) {
  const QString key = releaseTestKey().publicKeyBase64();
  // 31 bytes encode to 44 characters, just as 32 bytes do; only the padding differs ("==" against
  // "="). The key length therefore has to be checked on the decoded bytes, not on the text.
  const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
  struct Row {
    const char* name;
    ReleasePublicKeyEntries keys;
    QString error;
  };
  const Row rows[] = {
      {"empty", {}, release_key_message::kEmpty},
      {"blank id", {{"  ", key}}, release_key_message::kBlankId},
      {"ids equal after trimming",
       {{"release-a", key}, {" release-a ", key}},
       release_key_message::duplicateId("release-a")},
      {"trailing newline", {{"release-a", key + "\n"}}, release_key_message::notStrictBase64("release-a")},
      {"leading blank", {{"release-a", " " + key}}, release_key_message::notStrictBase64("release-a")},
      {"URL-safe alphabet",
       {{"release-a", QString::fromLatin1(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding))}},
       release_key_message::notStrictBase64("release-a")},
      {"31 bytes", {{"release-a", shortKey}}, release_key_message::notThirtyTwoBytes("release-a")},
      {"a bad key after a good one",
       {{"release-a", key}, {"release-b", shortKey}},
       release_key_message::notThirtyTwoBytes("release-b")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(formatErrorOf([&] { normalizeReleasePublicKeys(row.keys); }), row.error);
  }
}

// The ids are given in descending order, so a container that sorted them would fail here.
TEST(ReleasePublicKeysTest, KeepsTheSuppliedOrderUnderTrimmedIds) {
  const ReleasePublicKeys keys = normalizeReleasePublicKeys(
      {{" release-b ", otherTestKey().publicKeyBase64()}, {"release-a", releaseTestKey().publicKeyBase64()}});
  ASSERT_EQ(keys.entries().size(), 2u);
  EXPECT_EQ(keys.entries()[0].first, "release-b");
  EXPECT_EQ(keys.entries()[1].first, "release-a");
  // Fatal on purpose: the next line dereferences the pointer.
  ASSERT_NE(keys.find("release-b"), nullptr);
  EXPECT_EQ(*keys.find("release-b"), otherTestKey().publicKeyBase64());
  // find compares ids exactly and does not trim its argument, so a caller holding an untrimmed id
  // has to trim it first.
  EXPECT_EQ(keys.find(" release-b "), nullptr);
}

// The verifier knows a single key, that of releaseTestKey. Tests edit their own copy of the signed
// members, so no change leaks from one to another.
class ReleaseSignatureVerifierTest : public ::testing::Test {
 protected:
  JsonValue::Object signedDescriptor() const {
    return testing_support::signedMembers(testing_support::minimalDescriptorMembers(), releaseTestKey(),
                                          testing_support::descriptorSigningBytes);
  }
  // A parse error is not caught here and would fail the test. A result of false therefore means
  // that the document was readable and the verifier refused it.
  bool verifies(const JsonValue::Object& members) const {
    return verifier_.verify(ReleaseDescriptor::fromJson(members));
  }

  Ed25519ReleaseSignatureVerifier verifier_{normalizeReleasePublicKeys(releaseTestKey().keyMap())};
};

// Beyond exact signatures, the rows fix what is tolerated: blanks around the value and the
// URL-safe alphabet pass, while the algorithm name must match to the letter, including case. The
// last two rows mark the edge of the signed form: "channel" is inside it, so even a change of case
// breaks the signature, while "releaseNotes" is outside it and can be added later.
TEST_F(ReleaseSignatureVerifierTest, VerifiesOnlyAnExactBlock) {
  const JsonValue::Object good = signedDescriptor();
  const QString value = good.at("signature").toObject().at("value").toString();
  // The raw 64 bytes, from which the rows below build other spellings and lengths.
  const QByteArray signature = QByteArray::fromBase64(value.toLatin1());
  struct Row {
    const char* name;
    std::function<void(JsonValue::Object&)> change;
    bool verifies;
  };
  const Row rows[] = {
      {"as signed", [](JsonValue::Object&) {}, true},
      {"no block", [](JsonValue::Object& m) { setMember(m, "signature", std::nullopt); }, false},
      {"algorithm Ed25519",
       [](JsonValue::Object& m) { setMember(m, "signature.algorithm", text("Ed25519")); }, false},
      {"algorithm with a trailing blank",
       [](JsonValue::Object& m) { setMember(m, "signature.algorithm", text("ed25519 ")); }, false},
      {"blanks around the value",
       [&](JsonValue::Object& m) { setMember(m, "signature.value", text(" \t" + value + " ")); }, true},
      {"URL-safe value",
       [&](JsonValue::Object& m) {
         setMember(m, "signature.value",
                   text(QString::fromLatin1(signature.toBase64(QByteArray::Base64UrlEncoding))));
       },
       true},
      {"63 bytes",
       [&](JsonValue::Object& m) {
         // 63 bytes make 84 characters with no padding, which is well-formed base64, so only the
         // length can be the reason for refusal.
         setMember(m, "signature.value", text(QString::fromLatin1(signature.left(63).toBase64())));
       },
       false},
      {"65 bytes",
       [&](JsonValue::Object& m) {
         // 65 bytes make 88 characters, as many as the 64 bytes of a real signature, so the text
         // length alone would not reveal the extra byte.
         setMember(m, "signature.value", text(QString::fromLatin1((signature + '\0').toBase64())));
       },
       false},
      {"not base64", [](JsonValue::Object& m) { setMember(m, "signature.value", text("not*base64")); },
       false},
      {"blank value", [](JsonValue::Object& m) { setMember(m, "signature.value", text("  ")); }, false},
      {"another key's signature",
       [](JsonValue::Object& m) {
         // The signature is genuine and covers the right bytes, but the block still names
         // releaseTestKey, so it is checked against that key and fails.
         setMember(m, "signature.value",
                   text(otherTestKey().sign(testing_support::descriptorSigningBytes(m))));
       },
       false},
      {"unknown key id",
       [](JsonValue::Object& m) { setMember(m, "signature.publicKeyId", text("release-00")); }, false},
      {"a signed member changed", [](JsonValue::Object& m) { setMember(m, "channel", text("Stable")); },
       false},
      {"an unsigned member added", [](JsonValue::Object& m) { setMember(m, "releaseNotes", text("x")); },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row keeps the changes from adding up.
    JsonValue::Object members = good;
    row.change(members);
    EXPECT_EQ(verifies(members), row.verifies);
  }
}

TEST_F(ReleaseSignatureVerifierTest, KeyIdIsSignedAndTrimmedForLookup) {
  // Signing over a key id with blanks around it: the block keeps them, the lookup trims them.
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  // The block must be in place before signing because its key id is part of the signed bytes.
  // signedMembers cannot be used here, since it writes the bare id.
  setMember(members, "signature",
            JsonValue::object({{"algorithm", text("ed25519")},
                               {"publicKeyId", text(" " + releaseTestKey().id() + "\t")},
                               {"value", text("")}}));
  // The signing bytes are taken while the value is still empty, yet they match after it is filled
  // in, so the value itself must not influence them.
  setMember(members, "signature.value",
            text(releaseTestKey().sign(testing_support::descriptorSigningBytes(members))));
  EXPECT_TRUE(verifies(members));
  // The leading blank is kept as it is and the tab appears as the two characters \t, its JSON
  // escape.
  EXPECT_TRUE(ReleaseDescriptor::fromJson(members).canonicalSignatureBytes().contains(
      QString("\"publicKeyId\":\" " + releaseTestKey().id() + "\\t\"").toUtf8()));
  // The same signature under the bare id no longer matches the signed bytes.
  setMember(members, "signature.publicKeyId", text(releaseTestKey().id()));
  // The lookup still finds the key; it is the changed bytes that make the check fail.
  EXPECT_FALSE(verifies(members));
}

// This overload checks the bytes it is handed rather than computing them from the descriptor: a
// single added blank is enough to turn the result.
TEST_F(ReleaseSignatureVerifierTest, UsesGivenSigningBytes) {
  const ReleaseDescriptor descriptor = ReleaseDescriptor::fromJson(signedDescriptor());
  EXPECT_TRUE(verifier_.verify(descriptor, descriptor.canonicalSignatureBytes()));
  EXPECT_FALSE(verifier_.verify(descriptor, descriptor.canonicalSignatureBytes() + " "));
}

TEST_F(ReleaseSignatureVerifierTest, TabAndNonAsciiAreSignedAsTheyAre) {
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  // Set before signing, because the name is part of the signed form.
  setMember(members, "appName", text(QString::fromUtf8("Glow\tmère/1")));
  members =
      testing_support::signedMembers(members, releaseTestKey(), testing_support::descriptorSigningBytes);
  const QByteArray signing = ReleaseDescriptor::fromJson(members).canonicalSignatureBytes();
  // Pins the escaping that every signer has to reproduce byte for byte: the tab becomes \t, è
  // stays as its two UTF-8 bytes C3 A8, and the slash is not escaped.
  EXPECT_TRUE(signing.contains("\"appName\":\"Glow\\tm\xC3\xA8re/1\"")) << signing.toStdString();
  EXPECT_TRUE(verifies(members));
}

// The index has its own signing form, which covers "appName" as well. An index without a block can
// still be read, and verifying it gives false instead of an error.
TEST(ReleaseIndexSignatureVerifierTest, VerifiesTheIndexSigningForm) {
  const Ed25519ReleaseIndexSignatureVerifier verifier(normalizeReleasePublicKeys(releaseTestKey().keyMap()));
  JsonValue::Object members = testing_support::signedMembers(
      testing_support::minimalIndexMembers(), releaseTestKey(), testing_support::indexSigningBytes);
  EXPECT_TRUE(verifier.verify(ReleaseIndex::fromJson(members)));
  setMember(members, "appName", text("Other"));
  EXPECT_FALSE(verifier.verify(ReleaseIndex::fromJson(members)));
  setMember(members, "signature", std::nullopt);
  EXPECT_FALSE(verifier.verify(ReleaseIndex::fromJson(members)));
}

TEST(Ed25519CheckTest, Rfc8032Vectors) {
  QFile file(GLOWMERE_TESTDATA_DIR "/release/rfc8032_ed25519.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const JsonValue document = readJson(file.readAll());
  const JsonValue::Array& vectors = document.toObject().at("vectors").toArray();
  // Guards the loop: with a shortened or empty list it would pass without checking much.
  ASSERT_EQ(vectors.size(), 4u);
  for (const JsonValue& vector : vectors) {
    const JsonValue::Object& fields = vector.toObject();
    SCOPED_TRACE(fields.at("name").toString().toStdString());
    const QByteArray message = QByteArray::fromHex(fields.at("message").toString().toLatin1());
    const QByteArray publicKey = QByteArray::fromHex(fields.at("publicKey").toString().toLatin1());
    QByteArray signature = QByteArray::fromHex(fields.at("signature").toString().toLatin1());
    EXPECT_TRUE(checkEd25519Signature(signature, publicKey, message));
    // One added byte must break the match, which shows that the whole message is covered.
    EXPECT_FALSE(checkEd25519Signature(signature, publicKey, message + 'x'));
    // An Ed25519 signature has 64 bytes and a public key 32. One byte less in either must give
    // false rather than an exception.
    EXPECT_FALSE(checkEd25519Signature(signature.left(63), publicKey, message));
    EXPECT_FALSE(checkEd25519Signature(signature, publicKey.left(31), message));
    // Flips the lowest bit of one byte. This changes the signature in place, so it has to come
    // after the checks that need the intact one.
    signature[10] = static_cast<char>(signature[10] ^ 1);
    EXPECT_FALSE(checkEd25519Signature(signature, publicKey, message));
  }
}

}  // namespace
}  // namespace glowmere::update
