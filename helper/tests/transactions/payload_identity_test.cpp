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

namespace message = journal_message;
using Kind = WindowsTransactionJournalErrorKind;
using testing::ExpectJournalError;

PayloadIdentity SampleIdentity() {
  PayloadIdentity identity;
  identity.packageId = "com.brightfold.glowmere";
  identity.authenticodePublisher = "Brightfold Inc";
  identity.packageIdentitySha256 = std::string(64, '1');
  identity.stageProvenanceSha256 = std::string(64, '2');
  identity.artifactSha256 = std::string(64, 'a');
  identity.executableRelativePath = "bin/glowmere-app";
  identity.executableSha256 = std::string(64, 'b');
  identity.payloadSealSha256 = std::string(64, 'c');
  return identity;
}

JsonObject SampleMembers() {
  return AsJsonObject(SerializePayloadIdentity(SampleIdentity()));
}

TEST(PayloadIdentityTest, EveryFieldTakesPartInEquality) {
  const PayloadIdentity base = SampleIdentity();
  EXPECT_EQ(SampleIdentity(), base);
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
  PayloadIdentity source = SampleIdentity();
  const PayloadIdentity moved(std::move(source));
  EXPECT_EQ(moved, SampleIdentity());
  EXPECT_EQ(source, PayloadIdentity());
  PayloadIdentity assigned;
  PayloadIdentity second = SampleIdentity();
  assigned = std::move(second);
  EXPECT_EQ(assigned, SampleIdentity());
  EXPECT_EQ(second, PayloadIdentity());
}

TEST(PayloadIdentityJsonTest, RoundTripsThroughItsCanonicalText) {
  const std::string text = SerializeCanonicalJson(SerializePayloadIdentity(SampleIdentity()));
  EXPECT_EQ(text.find("{\"artifactSha256\":"), 0u);
  EXPECT_LT(text.find("\"packageId\""), text.find("\"stageProvenanceSha256\""));
  EXPECT_EQ(ParsePayloadIdentity(ParseJson(text)), SampleIdentity());
}

TEST(PayloadIdentityJsonTest, RefusesFieldsTheJournalCannotTrust) {
  struct Row {
    const char* name;
    std::string key;
    JsonValue value;  // a null value removes the key
    std::string_view message;
  };
  const Row rows[] = {
      {"upperCaseDigest", "artifactSha256", MakeJsonString(std::string(64, 'A')),
       message::kInvalidJournalSha256},
      {"shortDigest", "payloadSealSha256", MakeJsonString(std::string(63, 'c')),
       message::kInvalidJournalSha256},
      {"emptyDigest", "executableSha256", MakeJsonString(""), message::kInvalidJournalSha256},
      {"emptyPackage", "packageId", MakeJsonString(""), message::kEmptyPayloadField},
      {"emptyPublisher", "authenticodePublisher", MakeJsonString(""), message::kEmptyPayloadField},
      {"emptyPath", "executableRelativePath", MakeJsonString(""), message::kInvalidJournalUtf8},
      {"invalidPath", "executableRelativePath", MakeJsonString("bin/\xFF"), message::kInvalidJournalUtf8},
      {"missingKey", "stageProvenanceSha256", JsonValue(), message::kUnknownOrMissingFields},
      {"extraKey", "schemaVersion", MakeJsonInteger(1), message::kUnknownOrMissingFields},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JsonObject members = SampleMembers();
    if (row.value.kind() == JsonValueKind::kNull) {
      members.erase(row.key);
    } else {
      members.insert_or_assign(row.key, row.value);
    }
    const JsonValue value = MakeJsonObject(std::move(members));
    ExpectJournalError([&] { ParsePayloadIdentity(value); }, {row.message, Kind::invalid});
  }
  JsonObject wrongType = SampleMembers();
  wrongType.insert_or_assign("packageId", MakeJsonInteger(7));
  EXPECT_THROW(ParsePayloadIdentity(MakeJsonObject(std::move(wrongType))), JsonError);
}

}  // namespace
}  // namespace hoistwarden::transactions
