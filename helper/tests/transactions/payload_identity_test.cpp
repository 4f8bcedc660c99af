/*
 * Checks the payload identity as a value and as JSON: equality over its fields, the state a move
 * leaves behind, the canonical text and the refusals of the parser. The tests start from one valid
 * sample. The refusal cases take its serialized members, damage one of them and parse the result,
 * so each failure can be traced to that single change.
 */
#include "transactions/payload_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "pinned_scratch_directory.h"

namespace hoistwarden::transactions {
namespace {

using Kind = WindowsTransactionJournalErrorKind;
using testing::ExpectJournalError;

PayloadIdentity SamplePayloadIdentity() {
  PayloadIdentity identity;
  identity.packageId = "com.brightfold.glowmere";
  identity.authenticodePublisher = "Brightfold Inc";
  // Each digest repeats its own character, so a serializer or parser that mixed up two digest
  // fields would break the round trip.
  identity.packageIdentitySha256 = std::string(64, '1');
  identity.stageProvenanceSha256 = std::string(64, '2');
  identity.artifactSha256 = std::string(64, 'a');
  identity.executableRelativePath = "bin/glowmere-app";
  identity.executableSha256 = std::string(64, 'b');
  identity.payloadSealSha256 = std::string(64, 'c');
  return identity;
}

JsonObject SampleMembers() {
  return AsJsonObject(SerializePayloadIdentity(SamplePayloadIdentity()));
}

TEST(PayloadIdentityTest, EveryFieldTakesPartInEquality) {
  const PayloadIdentity base = SamplePayloadIdentity();
  EXPECT_EQ(SamplePayloadIdentity(), base);
  // The list is kept by hand: a field added to PayloadIdentity is covered here once its member
  // pointer is added too.
  for (std::string PayloadIdentity::*field :
       {&PayloadIdentity::packageId, &PayloadIdentity::authenticodePublisher,
        &PayloadIdentity::packageIdentitySha256, &PayloadIdentity::stageProvenanceSha256,
        &PayloadIdentity::artifactSha256, &PayloadIdentity::executableRelativePath,
        &PayloadIdentity::executableSha256, &PayloadIdentity::payloadSealSha256}) {
    PayloadIdentity changed = base;
    changed.*field += "x";
    EXPECT_NE(changed, base);
  }
}

TEST(PayloadIdentityTest, MovingLeavesTheSourceEmpty) {
  PayloadIdentity source = SamplePayloadIdentity();
  const PayloadIdentity moved(std::move(source));
  EXPECT_EQ(moved, SamplePayloadIdentity());
  // The standard leaves a moved-from string valid but unspecified, so this holds only if the
  // type's own move operations clear the source.
  EXPECT_EQ(source, PayloadIdentity());
  PayloadIdentity assigned;
  PayloadIdentity second = SamplePayloadIdentity();
  assigned = std::move(second);
  EXPECT_EQ(assigned, SamplePayloadIdentity());
  EXPECT_EQ(second, PayloadIdentity());
}

TEST(PayloadIdentityJsonTest, RoundTripsThroughItsCanonicalText) {
  const std::string text = SerializeCanonicalJson(SerializePayloadIdentity(SamplePayloadIdentity()));
  // Canonical text sorts its keys, so artifactSha256 comes first whatever order the fields were
  // set in.
  EXPECT_EQ(text.find("{\"artifactSha256\":"), 0u);
  EXPECT_LT(text.find("\"packageId\""), text.find("\"stageProvenanceSha256\""));
  EXPECT_EQ(ParsePayloadIdentity(ParseJson(text)), SamplePayloadIdentity());
}

TEST(PayloadIdentityJsonTest, RefusesFieldsTheJournalCannotTrust) {
  struct Row {
    const char* name;
    std::string key;
    JsonValue value;  // a null value removes the key
    std::string_view message;
  };
  // An empty value gets a different message by field: a digest fails as a digest, the package and
  // publisher as empty fields, and the path under the same message as the invalid byte 0xFF.
  const Row rows[] = {
      {"upperCaseDigest", "artifactSha256", MakeJsonString(std::string(64, 'A')),
       journal_message::kInvalidJournalSha256},
      {"shortDigest", "payloadSealSha256", MakeJsonString(std::string(63, 'c')),
       journal_message::kInvalidJournalSha256},
      {"emptyDigest", "executableSha256", MakeJsonString(""), journal_message::kInvalidJournalSha256},
      {"emptyPackage", "packageId", MakeJsonString(""), journal_message::kEmptyPayloadField},
      {"emptyPublisher", "authenticodePublisher", MakeJsonString(""), journal_message::kEmptyPayloadField},
      {"emptyPath", "executableRelativePath", MakeJsonString(""), journal_message::kInvalidJournalUtf8},
      {"invalidPath", "executableRelativePath", MakeJsonString("bin/\xFF"),
       journal_message::kInvalidJournalUtf8},
      {"missingKey", "stageProvenanceSha256", JsonValue(), journal_message::kUnknownOrMissingFields},
      {"extraKey", "schemaVersion", MakeJsonInteger(1), journal_message::kUnknownOrMissingFields},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JsonObject members = SampleMembers();
    if (row.value.kind() == JsonValueKind::kNull) {
      members.erase(row.key);
    } else {
      // Covers both remaining cases: an existing key gets the bad value, and schemaVersion, which
      // the sample lacks, is added as an extra key.
      members.insert_or_assign(row.key, row.value);
    }
    const JsonValue value = MakeJsonObject(std::move(members));
    ExpectJournalError([&] { ParsePayloadIdentity(value); }, {row.message, Kind::invalid});
  }
  // A wrong JSON type surfaces as JsonError rather than as a journal error, which is why this case
  // stands outside the table.
  JsonObject wrongType = SampleMembers();
  wrongType.insert_or_assign("packageId", MakeJsonInteger(7));
  EXPECT_THROW(ParsePayloadIdentity(MakeJsonObject(std::move(wrongType))), JsonError);
}

}  // namespace
}  // namespace hoistwarden::transactions
