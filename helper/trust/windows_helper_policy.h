#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/helper_policy.h"

namespace hoistwarden::trust {

// The eight texts of a policy view, in their fixed order: the first three bind the transaction index,
// the eighth is the endpoint identity digest.
struct WindowsHelperPolicyTexts {
  std::string policyId;
  std::string applicationPackageId;
  std::string helperServiceId;
  std::string applicationSignerKind;
  std::string applicationSignerValue;
  std::string helperSignerKind;
  std::string helperSignerValue;
  std::string helperSha256;  // the helper executable the policy is sealed for
};

// The only form in which the helper acts on a policy: validated and classified once, as portable (a
// per-user helper pinned by digest, no install roots) or privileged (exact publishers, fixed absolute
// install roots). A value; a moved-from view is empty.
class WindowsHelperPolicy {
 public:
  // Validates and classifies, raising WindowsHelperPolicyError with the first failed rule. Install roots
  // are absolute POSIX paths in UTF-8.
  WindowsHelperPolicy(WindowsHelperPolicyTexts texts, std::vector<std::string> installRoots,
                      std::vector<std::string> allowedTargetClasses,
                      std::vector<core::ReleaseRootPublicKey> releaseRootPublicKeys,
                      std::vector<core::AllowedStrategy> allowedStrategies,
                      std::uint64_t minimumHelperProtocolVersion);
  WindowsHelperPolicy(const WindowsHelperPolicy&) = default;
  WindowsHelperPolicy& operator=(const WindowsHelperPolicy&) = default;
  WindowsHelperPolicy(WindowsHelperPolicy&& other) noexcept;
  WindowsHelperPolicy& operator=(WindowsHelperPolicy&& other) noexcept;
  ~WindowsHelperPolicy() = default;

  const WindowsHelperPolicyTexts& texts() const noexcept { return fields_.texts; }
  const std::string& helperSha256() const noexcept { return fields_.texts.helperSha256; }
  bool portable() const noexcept { return fields_.portable; }
  const std::vector<std::string>& installRoots() const noexcept { return fields_.installRoots; }
  const std::vector<std::string>& allowedTargetClasses() const noexcept {
    return fields_.allowedTargetClasses;
  }
  const std::vector<core::ReleaseRootPublicKey>& releaseRootPublicKeys() const noexcept {
    return fields_.releaseRootPublicKeys;
  }
  const std::vector<core::AllowedStrategy>& allowedStrategies() const noexcept {
    return fields_.allowedStrategies;
  }
  std::uint64_t minimumHelperProtocolVersion() const noexcept { return fields_.minimumHelperProtocolVersion; }

  // Whether this protocol version, target class, strategy and provider may be used; exact byte
  // comparisons, never fails.
  bool authorizes(std::int64_t protocolVersion, std::string_view targetClass, std::string_view strategy,
                  std::string_view provider) const noexcept;

 private:
  struct Fields {
    WindowsHelperPolicyTexts texts;
    bool portable = false;
    std::vector<std::string> installRoots;
    std::vector<std::string> allowedTargetClasses;
    std::vector<core::ReleaseRootPublicKey> releaseRootPublicKeys;
    std::vector<core::AllowedStrategy> allowedStrategies;
    std::uint64_t minimumHelperProtocolVersion = 0;
  };
  Fields fields_;
};

// Parses `policyText` (minimum policy version 1; the parser's errors pass through), requires it to be
// exactly its canonical text with the sealed digest, and builds the view for the helper digest.
WindowsHelperPolicy LoadSealedWindowsHelperPolicy(std::string_view policyText, std::string_view sealedDigest,
                                                  std::string_view expectedPackageId,
                                                  std::string_view helperDigest);

}  // namespace hoistwarden::trust
