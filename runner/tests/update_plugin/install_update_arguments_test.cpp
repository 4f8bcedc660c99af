/*
 * Checks how the arguments arriving from the application are turned into typed values. Each faulty
 * case starts from one valid map and changes a single entry, so the refusal can only come from
 * that change, and the error must name the key concerned. The request for a single transaction id
 * is held to the same strictness: exactly one key, holding a version 4 id.
 */
#include "update_plugin/install_update_arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "channel/verna_lift_error_code.h"
#include "support/channel_value_printer.h"
#include "support/platform_failure_capture.h"

namespace glowmere::runner {
namespace {

using testing::FailureOf;

const std::string kDigest(64, 'a');
constexpr const char* kArgumentsTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";

// The baseline that has to be accepted as it stands. The build number is sent as text, although it
// is read into a number.
ChannelValue::Map ValidMap() {
  return {{"stagingPath", "/tmp/verna_lift_stage_3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f"},
          {"expectedPackageId", "com.glowmere.app"},
          {"expectedArtifactSha256", kDigest},
          {"stageProvenanceSha256", std::string(64, 'b')},
          {"transactionId", kArgumentsTransactionId},
          {"updateVersion", "1.4.0"},
          {"updateBuildNumber", "7"},
          {"platform", "linux"},
          {"channel", "stable"}};
}

// Replaces the value of an existing key and does nothing if the key is absent, so a misspelt key
// would leave the map valid. The value is moved into the entry, which relies on each key occurring
// once.
void Set(ChannelValue::Map& map, const std::string& key, ChannelValue value) {
  for (auto& [name, entry] : map) {
    if (name == key) entry = std::move(value);
  }
}

// Erases the entry altogether, which is a different case from a key that is present with a null
// value.
void Remove(ChannelValue::Map& map, const std::string& key) {
  std::erase_if(map, [&](const auto& entry) { return entry.first == key; });
}

TEST(InstallUpdateArguments, TheApplicationsMapIsReadWhole) {
  const InstallUpdateArguments read = ReadInstallUpdateArguments(ValidMap());
  EXPECT_EQ(read.stagingPath, "/tmp/verna_lift_stage_3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f");
  EXPECT_EQ(read.expectedPackageId, "com.glowmere.app");
  EXPECT_EQ(read.expectedArtifactSha256, kDigest);
  EXPECT_EQ(read.stageProvenanceSha256, std::string(64, 'b'));
  EXPECT_EQ(read.transactionId, kArgumentsTransactionId);
  EXPECT_EQ(read.updateVersion, "1.4.0");
  EXPECT_EQ(read.updateBuildNumber, 7);
  EXPECT_EQ(read.platform, "linux");
  EXPECT_EQ(read.channel, "stable");

  ChannelValue::Map withoutBuild = ValidMap();
  // The build number may be null and is then read as absent, whereas a null staging path is among
  // the faults below.
  Set(withoutBuild, "updateBuildNumber", ChannelValue());
  EXPECT_EQ(ReadInstallUpdateArguments(withoutBuild).updateBuildNumber, std::nullopt);
}

struct ArgumentRow {
  const char* name;
  // Applied to a fresh copy of the valid map and meant to introduce exactly one fault.
  std::function<void(ChannelValue::Map&)> change;
  // The key that the error message has to mention, in double quotes.
  const char* key;
};

TEST(InstallUpdateArguments, EveryFaultNamesItsKey) {
  // Several rows sit right at a limit. 9223372036854775808 is 2 to the power of 63, one more than
  // a signed 64-bit number holds; the 63-digit digest is one short; and the version 1 id differs
  // from the valid one in a single digit, the first of its third group.
  const ArgumentRow rows[] = {
      {"missing key", [](auto& m) { Remove(m, "channel"); }, "channel"},
      {"extra key", [](auto& m) { m.emplace_back("diagnostics", "x"); }, "diagnostics"},
      {"number for a text", [](auto& m) { Set(m, "updateVersion", 140); }, "updateVersion"},
      {"empty text", [](auto& m) { Set(m, "expectedPackageId", ""); }, "expectedPackageId"},
      {"null text", [](auto& m) { Set(m, "stagingPath", ChannelValue()); }, "stagingPath"},
      {"relative staging path", [](auto& m) { Set(m, "stagingPath", "verna_lift_stage_x"); }, "stagingPath"},
      {"upper-case digest", [](auto& m) { Set(m, "expectedArtifactSha256", std::string(64, 'A')); },
       "expectedArtifactSha256"},
      {"63-digit digest", [](auto& m) { Set(m, "stageProvenanceSha256", std::string(63, 'b')); },
       "stageProvenanceSha256"},
      {"upper-case transaction id",
       [](auto& m) { Set(m, "transactionId", "5F0E6C8A-2B4D-4E1F-9A3C-7D8E9F0A1B2C"); }, "transactionId"},
      {"version 1 transaction id",
       [](auto& m) { Set(m, "transactionId", "5f0e6c8a-2b4d-1e1f-9a3c-7d8e9f0a1b2c"); }, "transactionId"},
      {"build number as a number", [](auto& m) { Set(m, "updateBuildNumber", 7); }, "updateBuildNumber"},
      {"negative build number", [](auto& m) { Set(m, "updateBuildNumber", "-1"); }, "updateBuildNumber"},
      {"build number with a letter", [](auto& m) { Set(m, "updateBuildNumber", "7a"); }, "updateBuildNumber"},
      {"empty build number", [](auto& m) { Set(m, "updateBuildNumber", ""); }, "updateBuildNumber"},
      {"build number beyond 64 bits", [](auto& m) { Set(m, "updateBuildNumber", "9223372036854775808"); },
       "updateBuildNumber"},
      {"another platform", [](auto& m) { Set(m, "platform", "windows"); }, "platform"},
  };
  for (const ArgumentRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Rebuilt for every row, so that faults do not add up.
    ChannelValue::Map map = ValidMap();
    row.change(map);
    const auto failure = FailureOf([&] { ReadInstallUpdateArguments(map); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, verna_lift_error_code::kInvalidArguments);
    // Searching with the quotes included keeps the key from matching as part of a longer word in
    // the message.
    EXPECT_NE(failure->message.find(std::string("\"") + row.key + "\""), std::string::npos)
        << failure->message;
  }
  // A value that is no map has no key to name, so only the code is checked.
  const auto notMap = FailureOf([] { ReadInstallUpdateArguments(ChannelValue("map")); });
  ASSERT_TRUE(notMap.has_value());
  EXPECT_EQ(notMap->code, verna_lift_error_code::kInvalidArguments);
}

TEST(InstallUpdateArguments, AStatusRequestCarriesOnlyAVersion4TransactionId) {
  EXPECT_EQ(ReadTransactionIdArgument(ChannelValue::Map{{"transactionId", kArgumentsTransactionId}}),
            kArgumentsTransactionId);
  // In order: the key is missing, the id is empty, a second key is present, the id is of version
  // 5, and a valid id arrives as bare text instead of in a map.
  const ChannelValue refused[] = {
      ChannelValue::Map{},
      ChannelValue::Map{{"transactionId", ""}},
      ChannelValue::Map{{"transactionId", kArgumentsTransactionId}, {"state", "x"}},
      ChannelValue::Map{{"transactionId", "5f0e6c8a-2b4d-5e1f-9a3c-7d8e9f0a1b2c"}},
      ChannelValue(kArgumentsTransactionId),
  };
  for (const ChannelValue& arguments : refused) {
    const auto failure = FailureOf([&] { ReadTransactionIdArgument(arguments); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, verna_lift_error_code::kInvalidArguments);
  }
}

}  // namespace
}  // namespace glowmere::runner
