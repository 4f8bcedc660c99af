/*
 * Checks how a persistent recovery request is decoded and how its frame is told from an install
 * request. The tests start from a valid request held as pieces of JSON text, swap single pieces,
 * and render the result for the decoder. Failures are compared by the message of the raised error,
 * which ErrorMessage captures. Together the cases pin an order of judgement: canonical form, then
 * the set of members, then their types, then their values.
 */
#include "entry/persistent_recovery_request.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_error.h"
#include "error_message.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"

namespace hoistwarden::entry {
namespace {

using recovery::NamedPipeTransportError;
using testing::ErrorMessage;
using testing::kNoError;

// The third group starts with 4, which marks a version 4 UUID; the "version 1 UUID" row below
// changes just that digit, 469f to 169f.
const std::string kRequestTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Parentheses matter: they ask for 43 copies of 'n', while braces would build a two-character
// string.
const std::string kRequestNonce(43, 'n');

// The six members as the application writes them, with one member's JSON text replaced when given.
struct Members {
  // Each field holds raw JSON, quotes included, so a test can change a member's type as well as
  // its value: 1 is a number, "\"1\"" a string.
  std::string operation = "\"queryTransaction\"";
  std::string packageId = "\"glowmere\"";
  std::string policyId = "\"policy-1\"";
  std::string protocolVersion = "1";
  std::string requestNonce = "\"" + kRequestNonce + "\"";
  std::string transactionId = "\"" + kRequestTransactionId + "\"";
  // Must bring its own leading comma, as in ",\"zz\":1"; left empty, it adds nothing.
  std::string extra;  // a seventh member, written last

  // Writes the members in alphabetical order with no blanks, the form the decoder accepts as
  // canonical. An extra member named "zz" sorts last, so it breaks the member count without
  // breaking the order.
  std::string text() const {
    return "{\"operation\":" + operation + ",\"packageId\":" + packageId + ",\"policyId\":" + policyId +
           ",\"protocolVersion\":" + protocolVersion + ",\"requestNonce\":" + requestNonce +
           ",\"transactionId\":" + transactionId + extra + "}";
  }
};

// Runs once per accepted operation and checks that each member reaches its own field, with the
// version as a number.
TEST(PersistentRecoveryRequestTest, DecodesTheSixMembersOfACanonicalRequest) {
  for (const char* operation :
       {"queryTransaction", "recoverPendingInstall", "resolvePendingInstallAfterExit"}) {
    SCOPED_TRACE(operation);
    Members members;
    members.operation = std::string("\"") + operation + "\"";
    const PersistentRecoveryRequest request = DecodePersistentRecoveryRequest(members.text());
    EXPECT_EQ(request.operation, operation);
    EXPECT_EQ(request.protocolVersion, 1);
    EXPECT_EQ(request.policyId, "policy-1");
    EXPECT_EQ(request.packageId, "glowmere");
    EXPECT_EQ(request.transactionId, kRequestTransactionId);
    EXPECT_EQ(request.requestNonce, kRequestNonce);
  }
}

// Each row breaks the rules from one check on; the first check broken names the failure.
TEST(PersistentRecoveryRequestTest, ReportsTheFirstRuleBrokenInTheFixedOrder) {
  struct Row {
    const char* name;
    std::string text;
    std::string_view expected;
  };
  // Every call starts from a fresh valid request, so a change made for one row never leaks into
  // another.
  const auto with = [](auto change) {
    Members members;
    change(members);
    return members.text();
  };
  const std::string canonical = Members().text();
  // Only the first two members trade places; everything from ",\"policyId\"" on is copied from the
  // canonical text, so order is the sole rule broken.
  const std::string reordered = "{\"packageId\":\"glowmere\",\"operation\":\"queryTransaction\"" +
                                canonical.substr(canonical.find(",\"policyId\""));
  // Rows with two faults prove the precedence. A blank plus a seventh member reports
  // kNotCanonical, while the seventh member alone reports kFieldsInvalid. Text that is not JSON at
  // all reports kRequestInvalid.
  const Row rows[] = {
      {"members out of order", reordered, core::persistent_recovery_message::kNotCanonical},
      {"a blank between tokens", "{ " + canonical.substr(1),
       core::persistent_recovery_message::kNotCanonical},
      {"a blank and a seventh member", "{ " + with([](Members& m) { m.extra = ",\"zz\":1"; }).substr(1),
       core::persistent_recovery_message::kNotCanonical},
      {"a seventh member", with([](Members& m) { m.extra = ",\"zz\":1"; }),
       core::persistent_recovery_message::kFieldsInvalid},
      {"five members", "{\"operation\":\"queryTransaction\"}",
       core::persistent_recovery_message::kFieldsInvalid},
      {"a seventh member and a string version", with([](Members& m) {
         // The extra member outranks the wrongly typed version, so the member set is judged before
         // the types.
         m.extra = ",\"zz\":1";
         m.protocolVersion = "\"1\"";
       }),
       core::persistent_recovery_message::kFieldsInvalid},
      {"the version as a string", with([](Members& m) { m.protocolVersion = "\"1\""; }),
       core::persistent_recovery_message::kRequestInvalid},
      {"the operation as a number", with([](Members& m) { m.operation = "7"; }),
       core::persistent_recovery_message::kRequestInvalid},
      {"a string version and an upper-case id", with([](Members& m) {
         // The wrong type outranks the upper-case id: alone, that id gives kValidationFailed.
         m.protocolVersion = "\"1\"";
         m.transactionId = "\"0F8FAD5B-D9CB-469F-A165-70867728950E\"";
       }),
       core::persistent_recovery_message::kRequestInvalid},
      {"not JSON", "{\"operation\":", core::persistent_recovery_message::kRequestInvalid},
      {"an unknown operation", with([](Members& m) { m.operation = "\"installNow\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"version 2", with([](Members& m) { m.protocolVersion = "2"; }),
       core::persistent_recovery_message::kValidationFailed},
      {"an empty policy id", with([](Members& m) { m.policyId = "\"\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"an empty package id", with([](Members& m) { m.packageId = "\"\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"an upper-case transaction id",
       with([](Members& m) { m.transactionId = "\"0F8FAD5B-D9CB-469F-A165-70867728950E\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"a version 1 UUID",
       with([](Members& m) { m.transactionId = "\"0f8fad5b-d9cb-169f-a165-70867728950e\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"a 42-character nonce", with([](Members& m) { m.requestNonce = "\"" + std::string(42, 'n') + "\""; }),
       core::persistent_recovery_message::kValidationFailed},
      {"a nonce outside the alphabet",
       with([](Members& m) { m.requestNonce = "\"" + std::string(42, 'n') + "+\""; }),
       core::persistent_recovery_message::kValidationFailed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only NamedPipeTransportError is caught; an error of an unrelated type escapes and fails the
    // test.
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] { DecodePersistentRecoveryRequest(row.text); }),
              row.expected);
  }
}

// The answer depends on a top-level "operation" member being present, not on its value, so a
// number there still counts.
TEST(PersistentRecoveryRequestTest, TellsARecoveryRequestFromAnInstallRequestByItsOperationMember) {
  EXPECT_TRUE(IsPersistentRecoveryRequestFrame(Members().text()));
  // Anything with the member counts: the decoder judges the rest.
  EXPECT_TRUE(IsPersistentRecoveryRequestFrame("{ \"operation\" : 3 }"));
  // An "operation" nested inside "request" does not count.
  EXPECT_FALSE(IsPersistentRecoveryRequestFrame("{\"protocolVersion\":1,\"request\":{\"operation\":\"x\"}}"));
  // JSON that is not an object raises an error instead of answering false, so callers must handle
  // both outcomes.
  EXPECT_EQ(ErrorMessage<JsonError>([] { IsPersistentRecoveryRequestFrame("[]"); }), "Expected JSON object.");
  EXPECT_NE(ErrorMessage<JsonError>([] { IsPersistentRecoveryRequestFrame("not json"); }), kNoError);
}

}  // namespace
}  // namespace hoistwarden::entry
