/*
 * Parses semantic versions and orders them by precedence. The parser cuts the text from the back:
 * build metadata first, then the pre-release, then the three core numbers, and a fault in one of
 * them rejects the whole text. Identifiers are stored as a number or a text, and that choice later
 * decides how compareIdentifiers ranks them.
 */
#include "update/core/semantic_version.h"

#include <QList>
#include <algorithm>

#include "update/core/update_integer.h"

namespace glowmere::update {

namespace {

// Compares against the ASCII range because QChar::isDigit also accepts digits of other scripts.
bool isAsciiDigit(QChar character) {
  return character >= u'0' && character <= u'9';
}

bool isIdentifierCharacter(QChar character) {
  return isAsciiDigit(character) || (character >= u'A' && character <= u'Z') ||
         (character >= u'a' && character <= u'z') || character == u'-';
}

std::optional<std::int64_t> readCorePart(QStringView text) {
  // The digit test comes first, so a sign or a space never reaches readUpdateInteger.
  if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
    return std::nullopt;
  }
  return readUpdateInteger(text);
}

std::optional<std::vector<SemanticVersionIdentifier>> readIdentifiers(QStringView text) {
  std::vector<SemanticVersionIdentifier> identifiers;
  for (const QStringView piece : text.split(u'.')) {
    // Splitting keeps empty pieces, so "1.0.0-", "1.0.0+" and "1.0.0-a..b" are all refused here.
    if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), isIdentifierCharacter)) {
      return std::nullopt;
    }
    if (const std::optional<std::int64_t> number = readUpdateInteger(piece)) {
      identifiers.emplace_back(*number);
    } else {
      identifiers.emplace_back(piece.toString());
    }
  }
  return identifiers;
}

int sign(auto difference) {
  return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Compares instead of subtracting, since the difference of two 64-bit values can overflow.
int compareNumbers(std::int64_t left, std::int64_t right) {
  return left < right ? -1 : (left > right ? 1 : 0);
}

int compareIdentifiers(const SemanticVersionIdentifier& left, const SemanticVersionIdentifier& right) {
  const auto* leftNumber = std::get_if<std::int64_t>(&left);
  const auto* rightNumber = std::get_if<std::int64_t>(&right);
  if (leftNumber != nullptr && rightNumber != nullptr) {
    return compareNumbers(*leftNumber, *rightNumber);
  }
  // A number ranks below a text whatever its value, so 1.0.0-99 is below 1.0.0-alpha.
  if (leftNumber != nullptr || rightNumber != nullptr) {
    return leftNumber != nullptr ? -1 : 1;
  }
  // Code value order, which for the allowed alphabet is ASCII order.
  return sign(QStringView(std::get<QString>(left)).compare(std::get<QString>(right), Qt::CaseSensitive));
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(QStringView text) {
  SemanticVersion version;
  // The plus must be found before the hyphen, because build metadata may hold hyphens: 1.0.0+a-b
  // has no pre-release.
  const qsizetype plus = text.indexOf(u'+');
  if (plus >= 0) {
    const std::optional build = readIdentifiers(text.sliced(plus + 1));
    if (!build) {
      return std::nullopt;
    }
    version.build = *build;
    text = text.first(plus);
  }
  // Only the first hyphen separates; 1.0.0-rc-1 has the single identifier "rc-1".
  const qsizetype hyphen = text.indexOf(u'-');
  if (hyphen >= 0) {
    const std::optional preRelease = readIdentifiers(text.sliced(hyphen + 1));
    if (!preRelease) {
      return std::nullopt;
    }
    version.preRelease = *preRelease;
    text = text.first(hyphen);
  }
  const QList<QStringView> core = text.split(u'.');
  if (core.size() != 3) {
    return std::nullopt;
  }
  const std::optional major = readCorePart(core[0]);
  const std::optional minor = readCorePart(core[1]);
  const std::optional patch = readCorePart(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Only the value of a numeric identifier is stored, so its leading zeros do not come back.
QString identifierText(const SemanticVersionIdentifier& identifier) {
  if (const auto* number = std::get_if<std::int64_t>(&identifier)) {
    return QString::number(*number);
  }
  return std::get<QString>(identifier);
}

// The first difference decides. 1.0.0-alpha.1 against 1.0.0-alpha.beta ties on the core and on
// "alpha", then the number 1 ranks below the text "beta", giving -1.
int compareSemanticVersions(const SemanticVersion& left, const SemanticVersion& right) {
  for (const auto part : {&SemanticVersion::major, &SemanticVersion::minor, &SemanticVersion::patch}) {
    if (const int order = compareNumbers(left.*part, right.*part); order != 0) {
      return order;
    }
  }
  const bool leftIsRelease = left.preRelease.empty();
  const bool rightIsRelease = right.preRelease.empty();
  if (leftIsRelease || rightIsRelease) {
    // A release is above its pre-releases.
    return leftIsRelease == rightIsRelease ? 0 : (leftIsRelease ? 1 : -1);
  }
  const std::size_t shared = std::min(left.preRelease.size(), right.preRelease.size());
  for (std::size_t at = 0; at < shared; ++at) {
    if (const int order = compareIdentifiers(left.preRelease[at], right.preRelease[at]); order != 0) {
      return order;
    }
  }
  // When all shared identifiers are equal the longer list is higher: 1.0.0-alpha is below
  // 1.0.0-alpha.1.
  return compareNumbers(static_cast<std::int64_t>(left.preRelease.size()),
                        static_cast<std::int64_t>(right.preRelease.size()));
}

}  // namespace glowmere::update
