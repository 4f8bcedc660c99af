/*
 * Turns policy text into a checked view and answers authorization questions from it. Loading
 * parses the text, demands that it match its canonical form and the sealed digest, checks the
 * roots and hands the parts to the constructor, which classifies the policy by whether it has
 * install roots and applies the rules of that class. Since the constructor throws on a broken
 * rule, a view has either passed them or been moved from, and authorizes compares requests with
 * the stored lists.
 */
#include "trust/windows_helper_policy.h"

#include <algorithm>
#include <utility>

#include "core/text_validators.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {
namespace {

namespace signer_kind = core::policy_signer_kind;

constexpr std::uint64_t kProtocolVersion = 1;
constexpr std::string_view kSameUserWritable = "sameUserWritable";

// Strategy and provider count as a pair: directoryReplace with platformFile fails although each
// word occurs in a permitted pair.
bool IsPortableStrategy(const core::AllowedStrategy& allowed) {
  return (allowed.strategy == "directoryReplace" && allowed.provider == "platformDirectory") ||
         (allowed.strategy == "singleFileReplace" && allowed.provider == "platformFile");
}

// The helper's digest must equal the helper signer value, so the policy admits one exact helper
// file. all_of is true for an empty list; the constructor has refused that case before calling.
bool MeetsPortableRules(const WindowsHelperPolicyTexts& texts, const std::vector<std::string>& targetClasses,
                        const std::vector<core::AllowedStrategy>& strategies) {
  return texts.applicationSignerKind == signer_kind::kSha256 &&
         texts.helperSignerKind == signer_kind::kSha256 &&
         core::IsLowerHexSha256(texts.applicationSignerValue) &&
         core::IsLowerHexSha256(texts.helperSignerValue) && texts.helperSha256 == texts.helperSignerValue &&
         targetClasses.size() == 1 && targetClasses.front() == kSameUserWritable &&
         std::ranges::all_of(strategies, IsPortableStrategy);
}

// An absolute path that names more than the root file system (any run of slashes alone names it).
bool IsFixedAbsoluteRoot(std::string_view root) {
  // "/opt" passes; "", "opt/x", "/" and "//" fail.
  return root.starts_with('/') && root.find_first_not_of('/') != std::string_view::npos;
}

}  // namespace

WindowsHelperPolicy::WindowsHelperPolicy(WindowsHelperPolicyTexts texts,
                                         std::vector<std::string> installRoots,
                                         std::vector<std::string> allowedTargetClasses,
                                         std::vector<core::ReleaseRootPublicKey> releaseRootPublicKeys,
                                         std::vector<core::AllowedStrategy> allowedStrategies,
                                         std::uint64_t minimumHelperProtocolVersion) {
  if (texts.policyId.empty() || texts.applicationPackageId.empty() || texts.helperServiceId.empty() ||
      texts.applicationSignerValue.empty() || texts.helperSignerValue.empty() ||
      !core::IsLowerHexSha256(texts.helperSha256)) {
    throw WindowsHelperPolicyError(helper_policy_view_message::kRequiresExactPublishers);
  }
  if (allowedTargetClasses.empty() || releaseRootPublicKeys.empty() || allowedStrategies.empty() ||
      minimumHelperProtocolVersion != kProtocolVersion) {
    throw WindowsHelperPolicyError(helper_policy_view_message::kRequiresExactPublishers);
  }
  bool portable = false;
  // Absent install roots alone select the portable class; a policy that then fails its rules is
  // refused, not tried as privileged.
  if (installRoots.empty()) {
    if (!MeetsPortableRules(texts, allowedTargetClasses, allowedStrategies)) {
      throw WindowsHelperPolicyError(helper_policy_view_message::kPortableElevationRejected);
    }
    portable = true;
  } else {
    if (texts.applicationSignerKind != signer_kind::kAuthenticodePublisher ||
        texts.helperSignerKind != signer_kind::kAuthenticodePublisher) {
      throw WindowsHelperPolicyError(helper_policy_view_message::kPortableElevationRejected);
    }
    if (!std::ranges::all_of(installRoots, IsFixedAbsoluteRoot)) {
      throw WindowsHelperPolicyError(helper_policy_view_message::kInstallRootsNotFixed);
    }
  }
  // The moves come last because the checks above still read the parameters.
  fields_ = Fields{.texts = std::move(texts),
                   .portable = portable,
                   .installRoots = std::move(installRoots),
                   .allowedTargetClasses = std::move(allowedTargetClasses),
                   .releaseRootPublicKeys = std::move(releaseRootPublicKeys),
                   .allowedStrategies = std::move(allowedStrategies),
                   .minimumHelperProtocolVersion = minimumHelperProtocolVersion};
}

// A defaulted move would leave `portable` and the minimum version set in the source. Exchanging
// with a fresh Fields resets them too, and the emptied target class list makes authorizes refuse
// on a moved-from view.
WindowsHelperPolicy::WindowsHelperPolicy(WindowsHelperPolicy&& other) noexcept
    : fields_(std::exchange(other.fields_, Fields{})) {}

WindowsHelperPolicy& WindowsHelperPolicy::operator=(WindowsHelperPolicy&& other) noexcept {
  // On self-move the exchange hands back the old fields before they are assigned again, so the
  // view keeps its content.
  fields_ = std::exchange(other.fields_, Fields{});
  return *this;
}

bool WindowsHelperPolicy::authorizes(std::int64_t protocolVersion, std::string_view targetClass,
                                     std::string_view strategy, std::string_view provider) const noexcept {
  // The equality test comes first, so a negative version such as -1 is refused before the cast to
  // unsigned could make it huge.
  if (protocolVersion != static_cast<std::int64_t>(kProtocolVersion) ||
      static_cast<std::uint64_t>(protocolVersion) < fields_.minimumHelperProtocolVersion) {
    return false;
  }
  if (std::ranges::find(fields_.allowedTargetClasses, targetClass) == fields_.allowedTargetClasses.end()) {
    return false;
  }
  // Both must match in the same entry: with (A, P) and (B, Q) allowed, A with Q is refused.
  return std::ranges::any_of(fields_.allowedStrategies, [&](const core::AllowedStrategy& allowed) {
    return allowed.strategy == strategy && allowed.provider == provider;
  });
}

WindowsHelperPolicy LoadSealedWindowsHelperPolicy(std::string_view policyText, std::string_view sealedDigest,
                                                  std::string_view expectedPackageId,
                                                  std::string_view helperDigest) {
  core::HelperPolicy policy = core::ParseHelperPolicy(policyText, expectedPackageId, 1);
  // Even one space added to the canonical JSON makes the text differ from it, and the policy is
  // refused.
  if (policy.canonicalJson != policyText || policy.canonicalSha256 != sealedDigest) {
    throw WindowsHelperPolicyError(helper_policy_view_message::kSealedDigestMismatch);
  }
  // An empty list passes this loop and leads to the portable class; the constructor later adds the
  // absolute path rule.
  for (const std::string& root : policy.allowedInstallRoots) {
    if (root.empty() || !core::IsStrictUtf8(root)) {
      throw WindowsHelperPolicyError(helper_policy_view_message::kInvalidInstallRoot);
    }
  }
  // helperDigest comes from the caller, not from the policy: the constructor requires it to be a
  // lower-case hex SHA-256 and, for a portable policy, to equal the helper signer value in the
  // text.
  return WindowsHelperPolicy(
      WindowsHelperPolicyTexts{.policyId = std::move(policy.policyId),
                               .applicationPackageId = std::move(policy.applicationPackageId),
                               .helperServiceId = std::move(policy.helperServiceId),
                               .applicationSignerKind = std::move(policy.allowedApplicationSigner.kind),
                               .applicationSignerValue = std::move(policy.allowedApplicationSigner.value),
                               .helperSignerKind = std::move(policy.allowedHelperSigner.kind),
                               .helperSignerValue = std::move(policy.allowedHelperSigner.value),
                               .helperSha256 = std::string(helperDigest)},
      std::move(policy.allowedInstallRoots), std::move(policy.allowedTargetClasses),
      std::move(policy.releaseRootPublicKeys), std::move(policy.allowedStrategies),
      static_cast<std::uint64_t>(policy.minimumHelperProtocolVersion));
}

}  // namespace hoistwarden::trust
