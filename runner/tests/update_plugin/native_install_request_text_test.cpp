/*
 * Checks that CheckedNativeInstallRequestText yields canonical JSON which the core decoder
 * accepts, and that it raises a failure for a request without a signer identity. Both tests start
 * from the complete request of Request() and change a copy of their own.
 */
#include "update_plugin/native_install_request_text.h"

#include <gtest/gtest.h>

#include "channel/verna_lift_error_code.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "support/channel_value_printer.h"
#include "support/platform_failure_capture.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;
using testing::FailureOf;

// Fills the fields a request needs but sets no diagnostics destination; the first test relies on
// that when it expects `present` to be false.
core::NativeInstallRequestV1 Request() {
  core::NativeInstallRequestV1 request;
  request.schemaVersion = 1;
  request.protocolVersion = 1;
  request.transactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";
  request.policyId = "glowmere-release";
  request.packageId = "com.glowmere.app";
  request.strategy = "directoryReplace";
  request.provider = "platformDirectory";
  request.target = {"applicationDirectory", "/opt/glowmere", "glowmere", "bin/glowmere-app",
                    std::string(64, '1')};
  request.currentIdentity = {"1.3.0", 11, std::string(64, '1')};
  request.desiredIdentity = {"1.4.0", 0, std::string(64, '2')};
  request.stage = {"/tmp/verna_lift_stage_x", std::string(64, '3'), std::string(64, '4'),
                   std::string(64, '5'), 1};
  // 86 characters and "==" make 88, the base64 length of a 64-byte Ed25519 signature.
  request.signedDescriptor = {std::string(64, '2'), "ed25519", "release-key", std::string(86, 'S') + "=="};
  request.caller = {4242, "linux:01da2b3c4d5e6f70", std::string(64, '6'), "com.glowmere.app",
                    "Brightfold Inc"};
  request.requestNonce = std::string(43, 'N');
  return request;
}

TEST(NativeInstallRequestText, TheHelpersDecoderReadsTheSameRequestBack) {
  core::NativeInstallRequestV1 request = Request();
  const std::string text = CheckedNativeInstallRequestText(request);
  // Parsing and writing again must give the same bytes, so key order and spacing already are
  // canonical.
  EXPECT_EQ(hoistwarden::SerializeCanonicalJson(hoistwarden::ParseJson(text)), text);
  const core::NativeInstallRequestV1 decoded = core::DecodeNativeInstallRequestV1(text);
  // Comparing the encoded texts covers the written fields at once: one that the decoder dropped or
  // changed would show up as a difference.
  EXPECT_EQ(EncodeNativeInstallRequestV1(decoded), text);
  EXPECT_EQ(decoded.caller.processStartIdentity, "linux:01da2b3c4d5e6f70");
  EXPECT_FALSE(decoded.diagnosticsDestination.present);

  request.diagnosticsDestination = {true, "inheritedStream", "stderr"};
  const core::NativeInstallRequestV1 withDestination =
      core::DecodeNativeInstallRequestV1(CheckedNativeInstallRequestText(request));
  EXPECT_EQ(withDestination.diagnosticsDestination.kind, "inheritedStream");
  EXPECT_EQ(withDestination.diagnosticsDestination.stream, "stderr");
}

TEST(NativeInstallRequestText, ARequestTheHelperWouldRefuseIsNotWritten) {
  core::NativeInstallRequestV1 request = Request();
  // One emptied field is enough, and the failure's details name both the reason and the path of
  // that field.
  request.caller.signerIdentity.clear();
  const auto failure = FailureOf([&] { CheckedNativeInstallRequestText(request); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, verna_lift_error_code::kInvalidInstallRequest);
  EXPECT_EQ(failure->details, ChannelValue("invalidString:caller.signerIdentity"));
}

}  // namespace
}  // namespace glowmere::runner
