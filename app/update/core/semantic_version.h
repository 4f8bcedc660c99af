#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace glowmere::update {

// A pre-release or build identifier: numeric when its text reads as an integer (update_integer.h),
// text otherwise.
using SemanticVersionIdentifier = std::variant<std::int64_t, QString>;

// A Semantic Versioning 2.0.0 version as the update client reads it: leading zeros accepted,
// 64-bit parts, identifiers of A-Z, a-z, 0-9 and "-".
struct SemanticVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  std::vector<SemanticVersionIdentifier> preRelease;
  std::vector<SemanticVersionIdentifier> build;

  // The whole text must be a version; nothing before or after it.
  static std::optional<SemanticVersion> parse(QStringView text);
};

// An identifier as text; numeric ones as plain decimal integers.
QString identifierText(const SemanticVersionIdentifier& identifier);

// Precedence: major, minor, patch, then a release above its pre-releases, then the pre-release
// identifiers position by position. Build metadata takes no part. Negative, zero or positive.
int compareSemanticVersions(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace glowmere::update
