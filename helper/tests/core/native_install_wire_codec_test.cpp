/*
 * Checks the text form of the install messages: commands are decoded, while Ready, transaction
 * status and recovery result are encoded. Helpers build one valid message and let a test case
 * break it, so the reported code can be traced to that change. Cases that break two fields at once
 * pin down the order of the checks, which callers can observe through the code they receive.
 * Status and recovery results are also tried with every pair of known values, and a last test
 * parses the encoded texts and writes them again to confirm that they are canonical.
 */
#include "core/native_install_wire_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/native_install_wire_error.h"

namespace hoistwarden::core {
namespace {

const std::string kTransactionId = "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b";
// 42 + 1 = 43 characters, ending in '_' because the token alphabet has it where '+' is refused.
const std::string kWireToken = std::string(42, 'A') + "_";
const std::string kJournal = std::string(64, 'a');
// Differs from kJournal, so a codec that swapped the two digests would fail the comparisons.
const std::string kEndpoint = std::string(63, '0') + "f";

// Catches the wire error type alone: any other exception leaves this function and fails the test.
// Returning normally is recorded as a failure too.
void ExpectWireError(const std::function<void()>& action, std::string_view code) {
  try {
    action();
    ADD_FAILURE() << "no NativeInstallWireError, expected " << code;
  } catch (const NativeInstallWireError& error) {
    // The code is a string_view, so this compares the text and not the pointers.
    EXPECT_EQ(error.what(), code);
  }
}

// Exactly the six keys the decoder requires; one more, one fewer or a renamed one is refused.
JsonObject CommandMembers() {
  JsonObject members;
  members.emplace("helperEndpointIdentitySha256", MakeJsonString(kEndpoint));
  members.emplace("journalSha256", MakeJsonString(kJournal));
  members.emplace("operation", MakeJsonString(std::string(wire_operation::kCommitAfterExit)));
  members.emplace("protocolVersion", MakeJsonInteger(1));
  members.emplace("readyToken", MakeJsonString(kWireToken));
  members.emplace("transactionId", MakeJsonString(kTransactionId));
  return members;
}

// The change is made before serialising, so the result is canonical whatever the mutation did.
// Cases about spacing or key order therefore need hand-written text.
std::string CommandText(const std::function<void(JsonObject&)>& mutate) {
  JsonObject members = CommandMembers();
  mutate(members);
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

std::function<void(JsonObject&)> Set(std::string key, JsonValue value) {
  // The closure owns its key and value, so it can be used after Set returns. Assigning through the
  // index replaces a member or adds a missing one, which is how the seventh key gets in.
  return [key = std::move(key), value = std::move(value)](JsonObject& members) { members[key] = value; };
}

std::function<void(JsonObject&)> SetText(std::string key, std::string value) {
  return Set(std::move(key), MakeJsonString(std::move(value)));
}

TEST(NativeInstallWireCodec, DecodesAWellFormedCommand) {
  // The empty mutation gives the valid command unchanged.
  const NativeInstallCommandV1 command = DecodeNativeInstallCommandV1(CommandText([](JsonObject&) {}));
  EXPECT_EQ(command, (NativeInstallCommandV1{std::string(wire_operation::kCommitAfterExit), 1, kTransactionId,
                                             kWireToken, kJournal, kEndpoint}));
  // Version and variant digits are not checked by the wire messages.
  const std::string version1 = "0f8e2a4c-1b3d-1e5f-0a9b-0c1d2e3f4a5b";
  // This id has version digit 1 and variant digit 0, where kTransactionId has 4 and 8, and it
  // comes back as sent.
  EXPECT_EQ(DecodeNativeInstallCommandV1(CommandText(SetText("transactionId", version1))).transactionId,
            version1);
}

// Rows that break two things prove the order: canonical form before the key set, version before
// transaction id, transaction id before operation, and operation before token and digests.
TEST(NativeInstallWireCodec, RefusesCommandsWithTheCodeOfTheFirstFailingCheck) {
  const std::string valid = CommandText([](JsonObject&) {});
  std::string spaced = valid;
  // A space after the first colon leaves the JSON value the same, so only a comparison of the
  // bytes can refuse it.
  spaced.insert(spaced.find(':') + 1, " ");
  const struct {
    const char* name;
    std::string text;
    // Faults in the token or in either digest share kInvalidCommandBinding, so a refused command
    // does not say which of them was malformed. The Ready encoder below has a separate code for
    // each.
    std::string_view code;
  } cases[] = {
      {"not JSON", "{\"operation\":", wire_code::kInvalidJson},
      {"an array", "[]", wire_code::kInvalidJson},
      {"a string", "\"commitAfterExit\"", wire_code::kInvalidJson},
      {"space after a colon", spaced, wire_code::kNonCanonicalJson},
      {"keys out of order", "{\"protocolVersion\":1,\"operation\":\"x\"}", wire_code::kNonCanonicalJson},
      {"non-canonical wins over extra keys", "{\"b\":1, \"a\":2}", wire_code::kNonCanonicalJson},
      {"a seventh key", CommandText(SetText("extra", "x")), wire_code::kUnknownOrMissingField},
      {"five of the six keys", CommandText([](JsonObject& m) { m.erase("readyToken"); }),
       wire_code::kUnknownOrMissingField},
      {"a replaced key", CommandText([](JsonObject& m) {
         // Removing one key and adding another keeps the count at six, so counting keys would not
         // be enough; the names have to match.
         m.erase("readyToken");
         m["readyTokens"] = MakeJsonString(kWireToken);
       }),
       wire_code::kUnknownOrMissingField},
      {"protocolVersion as a string", CommandText(SetText("protocolVersion", "1")),
       wire_code::kInvalidCommand},
      {"operation as an integer", CommandText(Set("operation", MakeJsonInteger(1))),
       wire_code::kInvalidCommand},
      {"token as null", CommandText(Set("readyToken", JsonValue())), wire_code::kInvalidCommand},
      {"protocolVersion 2", CommandText(Set("protocolVersion", MakeJsonInteger(2))),
       wire_code::kUnsupportedProtocolVersion},
      {"version before transaction id", CommandText([](JsonObject& m) {
         // Both fields are bad here, and the reported code shows that the version is looked at
         // first.
         m["protocolVersion"] = MakeJsonInteger(0);
         m["transactionId"] = MakeJsonString("x");
       }),
       wire_code::kUnsupportedProtocolVersion},
      {"upper-case transaction id",
       CommandText(SetText("transactionId", "0F8E2A4C-1b3d-4e5f-8a9b-0c1d2e3f4a5b")),
       wire_code::kInvalidTransactionId},
      {"transaction id without hyphens", CommandText(SetText("transactionId", std::string(36, 'a'))),
       wire_code::kInvalidTransactionId},
      {"transaction id before operation", CommandText([](JsonObject& m) {
         // An empty id and an unknown operation together: the id is reported.
         m["transactionId"] = MakeJsonString("");
         m["operation"] = MakeJsonString("commit");
       }),
       wire_code::kInvalidTransactionId},
      {"operation commit", CommandText(SetText("operation", "commit")), wire_code::kUnsupportedOperation},
      {"operation before binding", CommandText([](JsonObject& m) {
         // Differs from the real operation only in its first letter, so matching is
         // case-sensitive. The empty token alongside it must not be the reported fault.
         m["operation"] = MakeJsonString("CommitAfterExit");
         m["readyToken"] = MakeJsonString("");
       }),
       wire_code::kUnsupportedOperation},
      {"42-character token", CommandText(SetText("readyToken", kWireToken.substr(1))),
       wire_code::kInvalidCommandBinding},
      {"token with a plus sign", CommandText(SetText("readyToken", std::string(42, 'A') + "+")),
       wire_code::kInvalidCommandBinding},
      {"upper-case journal digest", CommandText(SetText("journalSha256", std::string(64, 'A'))),
       wire_code::kInvalidCommandBinding},
      {"short endpoint digest", CommandText(SetText("helperEndpointIdentitySha256", kEndpoint.substr(1))),
       wire_code::kInvalidCommandBinding},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ExpectWireError([&] { DecodeNativeInstallCommandV1(row.text); }, row.code);
  }
}

NativeInstallReadyV1 ValidReady() {
  return {1, kTransactionId, kWireToken, kJournal, kEndpoint, 1700000000000};
}

TEST(NativeInstallWireCodec, EncodesReadyCanonicallyAndRefusesEachBadField) {
  // The expected text is written out in full rather than built with the serializer, so a change in
  // key order, spacing or number format shows up. Keys are in alphabetical order with no spaces.
  EXPECT_EQ(EncodeNativeInstallReadyV1(ValidReady()),
            "{\"expiresAtUnixMilliseconds\":1700000000000,\"helperEndpointIdentitySha256\":\"" + kEndpoint +
                "\",\"journalSha256\":\"" + kJournal + "\",\"protocolVersion\":1,\"readyToken\":\"" +
                kWireToken + "\",\"transactionId\":\"" + kTransactionId + "\"}");
  NativeInstallReadyV1 zero = ValidReady();
  // 0 is the lowest accepted expiry; -1 is refused in the table.
  zero.expiresAtUnixMilliseconds = 0;
  EXPECT_NO_THROW(EncodeNativeInstallReadyV1(zero));

  const struct {
    const char* name;
    std::function<void(NativeInstallReadyV1&)> mutate;
    std::string_view code;
  } cases[] = {
      {"version 0", [](auto& r) { r.protocolVersion = 0; }, wire_code::kUnsupportedProtocolVersion},
      {"empty transaction id", [](auto& r) { r.transactionId.clear(); }, wire_code::kInvalidTransactionId},
      {"44-character token", [](auto& r) { r.readyToken += "A"; }, wire_code::kInvalidReadyToken},
      {"token before journal",
       [](auto& r) {
         // With token and journal both empty, the token's code wins.
         r.readyToken.clear();
         r.journalSha256.clear();
       },
       wire_code::kInvalidReadyToken},
      {"journal digest with g", [](auto& r) { r.journalSha256[0] = 'g'; }, wire_code::kInvalidJournalSha256},
      {"journal before endpoint",
       [](auto& r) {
         // With journal and endpoint both empty, the journal's code wins.
         r.journalSha256.clear();
         r.helperEndpointIdentitySha256.clear();
       },
       wire_code::kInvalidJournalSha256},
      {"empty endpoint digest", [](auto& r) { r.helperEndpointIdentitySha256.clear(); },
       wire_code::kInvalidHelperEndpointIdentitySha256},
      {"expiry -1", [](auto& r) { r.expiresAtUnixMilliseconds = -1; }, wire_code::kInvalidExpiry},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh valid Ready, so earlier changes do not add up.
    NativeInstallReadyV1 ready = ValidReady();
    row.mutate(ready);
    ExpectWireError([&] { EncodeNativeInstallReadyV1(ready); }, row.code);
  }
}

TEST(NativeInstallWireCodec, TransactionStatusNeedsKnownValuesAndAOneWayConsistentPair) {
  // Fixes the version, id and journal at valid values, so that the state and result pair decides
  // the outcome.
  const auto status = [](std::string_view state, std::string_view result) {
    return NativeInstallTransactionStatusV1{1, kTransactionId, std::string(state), std::string(result),
                                            kJournal};
  };
  EXPECT_EQ(EncodeNativeInstallTransactionStatusV1(status("completed", "completed")),
            "{\"journalSha256\":\"" + kJournal +
                "\",\"protocolVersion\":1,\"resultCode\":\"completed\",\"state\":\"completed\","
                "\"transactionId\":\"" +
                kTransactionId + "\"}");
  // Goes through every pair of known values, so a value added to either list is tested against the
  // rule without a new row.
  for (const auto state : wire_transaction_state::kAll) {
    for (const auto result : wire_result_code::kAll) {
      // The rule runs from result to state: "completed" needs state completed and "rolledBack"
      // needs state rolledBack. The reverse is not required, so state completed with result
      // "recoveryRequired" passes, while state prepared with result "completed" does not.
      const bool consistent = (result != wire_result_code::kCompleted || state == "completed") &&
                              (result != wire_result_code::kRolledBack || state == "rolledBack");
      SCOPED_TRACE(std::string(state) + " / " + std::string(result));
      if (consistent) {
        EXPECT_NO_THROW(EncodeNativeInstallTransactionStatusV1(status(state, result)));
      } else {
        ExpectWireError([&] { EncodeNativeInstallTransactionStatusV1(status(state, result)); },
                        wire_code::kInconsistentTransactionStatus);
      }
    }
  }
  // This pair would also break the consistency rule, so the code shows that unknown values are
  // refused before the pair is compared.
  ExpectWireError([&] { EncodeNativeInstallTransactionStatusV1(status("unknown", "completed")); },
                  wire_code::kInvalidTransactionStatus);
  // Known values are matched with their case.
  ExpectWireError([&] { EncodeNativeInstallTransactionStatusV1(status("completed", "Completed")); },
                  wire_code::kInvalidTransactionStatus);
  // The pair itself is consistent, which leaves the 63-character journal as the cause. The status
  // encoder reports it with its general code, not with a journal code as Ready does.
  NativeInstallTransactionStatusV1 short_journal = status("prepared", "recoveryRequired");
  short_journal.journalSha256.pop_back();
  ExpectWireError([&] { EncodeNativeInstallTransactionStatusV1(short_journal); },
                  wire_code::kInvalidTransactionStatus);
  NativeInstallTransactionStatusV1 bad_id = status("unknown", "completed");
  // The upper-case letter makes the id invalid while the state is unknown too; the id is checked
  // first.
  bad_id.transactionId[0] = 'A';
  ExpectWireError([&] { EncodeNativeInstallTransactionStatusV1(bad_id); }, wire_code::kInvalidTransactionId);
}

TEST(NativeInstallWireCodec, RecoveryResultNeedsKnownValuesAndAOneWayConsistentPair) {
  const auto result = [](std::string_view code, std::string_view outcome) {
    return NativeInstallRecoveryResultV1{1, kTransactionId, std::string(code), std::string(outcome),
                                         kJournal};
  };
  // "verifiedOutcome" comes last because the keys are sorted by name, not by their order in the
  // struct.
  EXPECT_EQ(EncodeNativeInstallRecoveryResultV1(result("rolledBack", "oldTarget")),
            "{\"journalSha256\":\"" + kJournal + "\",\"protocolVersion\":1,\"resultCode\":\"rolledBack\"," +
                "\"transactionId\":\"" + kTransactionId + "\",\"verifiedOutcome\":\"oldTarget\"}");
  for (const auto outcome : verified_outcome::kAll) {
    for (const auto code : wire_result_code::kAll) {
      // The same one-way rule against the verified outcome: "completed" needs newTarget and
      // "rolledBack" needs oldTarget. Other codes, such as "manualActionRequired", may go with any
      // known outcome.
      const bool consistent = (code != wire_result_code::kCompleted || outcome == "newTarget") &&
                              (code != wire_result_code::kRolledBack || outcome == "oldTarget");
      SCOPED_TRACE(std::string(code) + " / " + std::string(outcome));
      if (consistent) {
        EXPECT_NO_THROW(EncodeNativeInstallRecoveryResultV1(result(code, outcome)));
      } else {
        ExpectWireError([&] { EncodeNativeInstallRecoveryResultV1(result(code, outcome)); },
                        wire_code::kInconsistentRecoveryResult);
      }
    }
  }
  // "old" is not a known outcome and does not fit "rolledBack" either; the unknown value is what
  // gets reported.
  ExpectWireError([&] { EncodeNativeInstallRecoveryResultV1(result("rolledBack", "old")); },
                  wire_code::kInvalidRecoveryResult);
  ExpectWireError([&] { EncodeNativeInstallRecoveryResultV1(result("done", "none")); },
                  wire_code::kInvalidRecoveryResult);
  // An unknown result code and an unsupported version together: the version is checked first.
  NativeInstallRecoveryResultV1 version2 = result("done", "none");
  version2.protocolVersion = 2;
  ExpectWireError([&] { EncodeNativeInstallRecoveryResultV1(version2); },
                  wire_code::kUnsupportedProtocolVersion);
}

TEST(NativeInstallWireCodec, EveryEncodedMessageIsItsOwnCanonicalForm) {
  // One text for each of the three encoders, using values that the exact-text checks above do not
  // cover.
  const std::string texts[] = {
      EncodeNativeInstallReadyV1(ValidReady()),
      EncodeNativeInstallTransactionStatusV1(
          {1, kTransactionId, "manualActionRequired", "recoveryRequired", kJournal}),
      EncodeNativeInstallRecoveryResultV1({1, kTransactionId, "manualActionRequired", "none", kJournal}),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // Parsing and writing again must give the same bytes. The command decoder demands this form of
    // its input, so a reader just as strict would accept these messages.
    EXPECT_EQ(SerializeCanonicalJson(ParseJson(text)), text);
  }
}

}  // namespace
}  // namespace hoistwarden::core
