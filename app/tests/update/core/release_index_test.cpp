/*
 * Pins down how ReleaseIndex::fromJson reads an index: which fault it reports first, which
 * defaults it fills in, and which bytes it yields for signing. The failure cases start from a
 * minimal valid index, change one or two members and compare the error text. The signing cases
 * read an index and compare canonicalSignatureBytes with a literal, so they cover trimming,
 * address and time normalisation and the dropping of unknown members at once. A signature covers
 * exact bytes, so a change to an expected signing text means that signatures made over the former
 * text no longer match.
 */
#include "update/core/release_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "release_test_documents.h"
#include "scoped_time_zone.h"
#include "update/core/canonical_json_writer.h"
#include "update/core/release_index_messages.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

using testing_support::objectOf;
using testing_support::setMember;
using testing_support::text;
using testing_support::updateErrorOf;

// Sets a member of the first item.
void setItemMember(JsonValue::Object& index, const QString& path, std::optional<JsonValue> value) {
  JsonValue::Array items = index.at("items").toArray();
  JsonValue::Object item = items.front().toObject();
  setMember(item, path, std::move(value));
  // The array and the item are local copies, so both have to be written back, the item first, or
  // the change would be lost.
  items.front() = JsonValue::object(std::move(item));
  index.insert_or_assign("items", JsonValue::array(std::move(items)));
}

TEST(ReleaseIndexTest, ReadingFailsAtTheFirstFaultInReadingOrder) {
  using Change = std::function<void(JsonValue::Object&)>;
  // The returned change runs long after this call has ended, so it captures the path and value by
  // copy; references to these parameters would dangle.
  const auto member = [](const char* path, std::optional<JsonValue> value) -> Change {
    return [=](JsonValue::Object& index) { setMember(index, path, value); };
  };
  const auto itemMember = [](const char* path, std::optional<JsonValue> value) -> Change {
    return [=](JsonValue::Object& index) { setItemMember(index, path, value); };
  };
  // Order matters. Rows that spoil one policy member first put in the whole valid policy and then
  // alter it; the other way round, the valid policy would overwrite the fault.
  const auto both = [](Change first, Change second) -> Change {
    return [=](JsonValue::Object& index) {
      first(index);
      second(index);
    };
  };
  // Valid as it stands, so a row that changes one member of it has just that fault to report.
  const JsonValue policy = testing_support::jsonOf(
      R"({"minimumSupportedVersion":"1.0.0","enforcedAfter":"2026-01-01T00:00:00Z"})");
  struct Row {
    const char* name;
    Change change;
    QString error;
  };
  const Row rows[] = {
      {"schema 2", member("schemaVersion", JsonValue::integer(2)),
       testing_support::kFormat + release_index_message::kSchemaVersion},
      {"schema missing", member("schemaVersion", std::nullopt),
       testing_support::kFormat + release_index_message::kSchemaVersion},
      {"schema null", member("schemaVersion", JsonValue()),
       testing_support::kFormat + release_index_message::kSchemaVersion},
      {"schema as a string", member("schemaVersion", text("3")),
       "Type error: schemaVersion must be an integer, but is a string."},
      {"schema with a fraction", member("schemaVersion", JsonValue::number("3.0")),
       "Type error: schemaVersion must be an integer, but is a number that is not an integer."},
      {"schema before the policy",
       both(member("schemaVersion", std::nullopt), member("supportPolicy", text("x"))),
       testing_support::kFormat + release_index_message::kSchemaVersion},
      {"appName a number", member("appName", JsonValue::integer(1)),
       "Type error: appName must be a string, but is an integer."},
      {"policy not an object", member("supportPolicy", JsonValue::array({})),
       testing_support::kFormat + release_index_message::kSupportPolicyObject},
      {"policy without minimum", member("supportPolicy", JsonValue::object({})),
       testing_support::kFormat + release_index_message::kMinimumSupportedVersion},
      {"policy minimum a number",
       both(member("supportPolicy", policy),
            member("supportPolicy.minimumSupportedVersion", JsonValue::integer(1))),
       testing_support::kFormat + release_index_message::kMinimumSupportedVersion},
      {"policy minimum blank",
       both(member("supportPolicy", policy), member("supportPolicy.minimumSupportedVersion", text(" "))),
       testing_support::kFormat + release_index_message::kMinimumSupportedVersion},
      {"policy without instant",
       both(member("supportPolicy", policy), member("supportPolicy.enforcedAfter", std::nullopt)),
       testing_support::kFormat + release_index_message::kEnforcedAfter},
      {"policy instant with a leading blank",
       both(member("supportPolicy", policy),
            member("supportPolicy.enforcedAfter", text(" 2026-01-01T00:00:00Z"))),
       testing_support::kFormat + "Invalid date format"},
      {"policy before the signature",
       both(member("supportPolicy", text("x")), member("signature", text("x"))),
       testing_support::kFormat + release_index_message::kSupportPolicyObject},
      {"signature not an object", member("signature", text("x")),
       "Type error: signature must be an object, but is a string."},
      {"signature value a number", member("signature.value", JsonValue::integer(1)),
       "Type error: signature.value must be a string, but is an integer."},
      {"items an object", member("items", JsonValue::object({})),
       "Type error: items must be an array, but is an object."},
      {"item not an object", member("items", JsonValue::array({JsonValue::integer(1)})),
       "Type error: items[0] must be an object, but is an integer."},
      {"item without release", itemMember("release", std::nullopt),
       testing_support::kFormat + release_index_message::kItemRelease},
      {"item with null release", itemMember("release", JsonValue()),
       testing_support::kFormat + release_index_message::kItemRelease},
      {"release before identity",
       both(itemMember("release", std::nullopt), itemMember("version", JsonValue::integer(1))),
       testing_support::kFormat + release_index_message::kItemRelease},
      {"version a number", itemMember("version", JsonValue::integer(1)),
       "Type error: items[0].version must be a string, but is an integer."},
      {"version missing", itemMember("version", std::nullopt),
       testing_support::kFormat + release_index_message::kItemIdentity},
      {"platform blank", itemMember("platform", text("  ")),
       testing_support::kFormat + release_index_message::kItemIdentity},
      {"channel empty", itemMember("channel", text("")),
       testing_support::kFormat + release_index_message::kItemIdentity},
      {"build number a string", itemMember("buildNumber", text("1")),
       "Type error: items[0].buildNumber must be an integer, but is a string."},
      {"short version with a fraction",
       both(itemMember("buildNumber", std::nullopt), itemMember("shortVersion", JsonValue::number("4.2"))),
       "Type error: items[0].shortVersion must be an integer, but is a number that is not an integer."},
      {"mandatory a string", itemMember("mandatory", text("yes")),
       "Type error: items[0].mandatory must be a boolean, but is a string."},
      {"identity before the address",
       both(itemMember("release", text("http://h:99999/")), itemMember("platform", text(""))),
       testing_support::kFormat + release_index_message::kItemIdentity},
      {"fresh install not an object", itemMember("freshInstall", text("x")),
       testing_support::kFormat + release_index_message::kFreshInstallObject},
      {"fresh install without address", itemMember("freshInstall", JsonValue::object({})),
       testing_support::kFormat + release_index_message::kFreshInstallDownloadUrl},
      {"fresh install message a number",
       both(itemMember("freshInstall.downloadUrl", text("https://h/")),
            itemMember("freshInstall.message", JsonValue::integer(1))),
       testing_support::kFormat + release_index_message::kFreshInstallMessage},
      {"rollout not an object", itemMember("rollout", JsonValue::array({})),
       testing_support::kFormat + release_index_message::kRolloutObject},
      {"rollout 101",
       both(itemMember("rollout.percentage", JsonValue::integer(101)), itemMember("rollout.salt", text("s"))),
       testing_support::kFormat + release_index_message::kRolloutPercentage},
      {"rollout -1",
       both(itemMember("rollout.percentage", JsonValue::integer(-1)), itemMember("rollout.salt", text("s"))),
       testing_support::kFormat + release_index_message::kRolloutPercentage},
      {"rollout as text",
       both(itemMember("rollout.percentage", text("50")), itemMember("rollout.salt", text("s"))),
       testing_support::kFormat + release_index_message::kRolloutPercentage},
      {"rollout without percentage", itemMember("rollout.salt", text("s")),
       testing_support::kFormat + release_index_message::kRolloutPercentage},
      {"rollout without salt", itemMember("rollout.percentage", JsonValue::integer(50)),
       testing_support::kFormat + release_index_message::kRolloutSalt},
      {"rollout salt blank",
       both(itemMember("rollout.percentage", JsonValue::integer(50)),
            itemMember("rollout.salt", text(" \t"))),
       testing_support::kFormat + release_index_message::kRolloutSalt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so one row's change can't leak into the next.
    JsonValue::Object index = testing_support::minimalIndexMembers();
    row.change(index);
    EXPECT_EQ(updateErrorOf([&] { ReleaseIndex::fromJson(index); }), row.error);
  }
}

TEST(ReleaseIndexTest, UnparsableReleaseAddressFailsWithTheParsersFormatError) {
  JsonValue::Object index = testing_support::minimalIndexMembers();
  // Port 99999 is above the highest possible port, 65535, so the address can't be parsed. Only the
  // prefix is compared, because the rest of the text is the parser's own.
  setItemMember(index, "release", text("http://h:99999/"));
  EXPECT_TRUE(updateErrorOf([&] { ReleaseIndex::fromJson(index); }).startsWith(testing_support::kFormat));
}

TEST(ReleaseIndexTest, SigningFormIsWrittenFromWhatWasRead) {
  // The first item leaves out buildNumber, channel and mandatory to bring out the defaults. The
  // second has both buildNumber 0 and shortVersion 7, which shows that a zero build number still
  // counts as present, and a numeric release, which is read as text.
  const JsonValue::Object index = objectOf(R"({
    "schemaVersion": 3,
    "supportPolicy": {"minimumSupportedVersion": " 1.2.0 ", "enforcedAfter": "2027-01-01T09:00:00.25+09:00",
                      "note": "not signed"},
    "signature": {"algorithm": "ed25519", "publicKeyId": " release-a ", "value": "c2lnbmF0dXJl"},
    "items": [
      {"version": " 1.4.0 ", "shortVersion": 42, "platform": " linux ", "release": "HTTPS://Up.Example.INVALID:443/a/./b/../1.4.0/release.json",
       "freshInstall": {"downloadUrl": "https://h/x/../get", "message": "By hand"},
       "rollout": {"percentage": 100, "salt": " s "}, "extra": true},
      {"version": "1.5.0", "buildNumber": 0, "shortVersion": 7, "platform": "windows", "channel": "beta",
       "mandatory": true, "release": 15}
    ],
    "unknown": {"a": 1}
  })");
  const ReleaseIndex read = ReleaseIndex::fromJson(index);
  // Versions and platforms are trimmed, but the salt " s " and the key id " release-a " keep their
  // blanks. The address loses its default port 443 and its dot segments, so /a/./b/../1.4.0
  // becomes /a/1.4.0, and its scheme and host go to lower case. The instant 09:00:00.25 at +09:00
  // becomes 00:00:00.250Z. The members note, extra and unknown vanish, so changing them would not
  // alter the signed bytes.
  EXPECT_EQ(
      read.canonicalSignatureBytes(),
      QByteArray(
          R"({"appName":"","items":[{"buildNumber":42,"channel":"stable","freshInstall":{"downloadUrl":"https://h/get","message":"By hand"},"mandatory":false,"platform":"linux","release":"https://up.example.invalid/a/1.4.0/release.json","rollout":{"percentage":100,"salt":" s "},"version":"1.4.0"},)"
          R"({"buildNumber":0,"channel":"beta","mandatory":true,"platform":"windows","release":"15","version":"1.5.0"}],)"
          R"("schemaVersion":3,"signature":{"algorithm":"ed25519","publicKeyId":" release-a ","value":""},)"
          R"("supportPolicy":{"enforcedAfter":"2027-01-01T00:00:00.250Z","minimumSupportedVersion":"1.2.0"}})"));
  // The written form keeps the signature's value.
  EXPECT_TRUE(writeCanonicalJson(read.toJson()).contains(R"("value":"c2lnbmF0dXJl")"));
  // The value is blanked rather than removed, because a signature can't cover itself; the
  // algorithm and key id remain and are therefore signed too.
  EXPECT_EQ(read.toCanonicalSignatureJson().toObject().at("signature").toObject().at("value").toString(), "");
}

TEST(ReleaseIndexTest, DefaultsOfAnEmptyIndex) {
  // schemaVersion is the one member an index can't do without.
  const ReleaseIndex read = ReleaseIndex::fromJson(objectOf(R"({"schemaVersion":3})"));
  EXPECT_TRUE(read.items.empty());
  EXPECT_FALSE(read.signature);
  EXPECT_FALSE(read.supportPolicy);
  // An absent appName or items list is still written, as an empty string and an empty array,
  // whereas an absent signature or policy is left out altogether.
  EXPECT_EQ(read.canonicalSignatureBytes(), R"({"appName":"","items":[],"schemaVersion":3})");
}

TEST(ReleaseIndexTest, ZoneLessInstantSignsAsTheLocalZoneReadsIt) {
  const JsonValue::Object index = objectOf(
      R"({"schemaVersion":3,"supportPolicy":{"minimumSupportedVersion":"1.0.0","enforcedAfter":"2026-07-01T12:00:00"}})");
  // Reads the index again on each call, because the zone is applied while the instant is read.
  // Reading it once outside would give both checks the same bytes.
  const auto sign = [&] { return ReleaseIndex::fromJson(index).canonicalSignatureBytes(); };
  EXPECT_TRUE(
      testing_support::inTimeZone("UTC", sign).contains(R"("enforcedAfter":"2026-07-01T12:00:00.000Z")"));
  // New Zealand standard time, UTC+12, in July.
  EXPECT_TRUE(testing_support::inTimeZone("Pacific/Auckland", sign)
                  .contains(R"("enforcedAfter":"2026-07-01T00:00:00.000Z")"));
}

}  // namespace
}  // namespace glowmere::update
