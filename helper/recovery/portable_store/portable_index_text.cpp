/*
 * Checks text and paths for the per-user store and turns bytes into a SHA-256 hex string, raising
 * a store error that names what went wrong. The functions share no state and can be called in any
 * order.
 */
#include "recovery/portable_store/portable_index_text.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/sha256_hasher.h"
#include "core/text_validators.h"
#include "recovery/portable_store/portable_transaction_index_error.h"

namespace hoistwarden::recovery {
namespace {

// 2147483647 bytes, the largest signed 32-bit value; a text of exactly this size passes.
constexpr std::size_t kLongestIndexText = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::string PortableIndexUtf8ToWide(std::string_view text) {
  if (text.empty() || text.size() > kLongestIndexText || !core::IsStrictUtf8(text)) {
    ThrowPortableIndexError(portable_index_message::kUtf8Invalid);
  }
  return std::string(text);
}

std::string PortableIndexWideToUtf8(std::string_view text) {
  // Length comes first, so a text both too long and ill-formed is reported as too long.
  if (text.size() > kLongestIndexText) {
    ThrowPortableIndexError(portable_index_message::kWideTooLong);
  }
  if (!core::IsStrictUtf8(text)) {
    ThrowPortableIndexError(portable_index_message::kWideInvalid);
  }
  return std::string(text);
}

std::string PortableIndexSha256Hex(std::string_view bytes) {
  shared::Sha256Digest digest{};
  if (const std::optional<shared::Sha256Step> failed = shared::Sha256OfBytes(bytes, digest)) {
    // The throwing call does not return, so no case falls through into the next.
    switch (*failed) {
      case shared::Sha256Step::creation:
        ThrowPortableIndexError(portable_index_message::kSha256CreationFailed);
      case shared::Sha256Step::update:
        ThrowPortableIndexError(portable_index_message::kSha256UpdateFailed);
      case shared::Sha256Step::finalization:
        ThrowPortableIndexError(portable_index_message::kSha256FinalizationFailed);
      default:
        ThrowPortableIndexError(portable_index_message::kSha256SetupFailed);
    }
  }
  return core::Sha256DigestHex(digest);
}

// "/a/b" passes. "a/b" is relative, "/a/../b" normalizes to "/b" and so differs from its input,
// and "/a/b/" and "/" have an empty last component; all four are refused.
bool IsNormalAbsolutePathWithLeaf(std::string_view path) {
  const std::filesystem::path value{std::string(path)};
  return value.is_absolute() && value.lexically_normal().string() == path && !value.filename().empty();
}

}  // namespace hoistwarden::recovery
