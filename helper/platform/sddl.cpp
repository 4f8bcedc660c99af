/*
 * Converts between security descriptors and a small SDDL text form. Parsing consumes the text from
 * left to right through `SddlReader`: owner, group, then the DACL, whose entries go one by one to
 * `ParseAce`. Formatting walks the same parts in the same order. Both directions share the flag
 * and right tables, and the order of the rights table decides which names the writer may combine.
 */
#include "platform/sddl.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace hoistwarden::platform {
namespace {

struct Named {
  std::string_view text;
  std::uint32_t value;
};

constexpr std::array<Named, 5> kFlagNames{{
    {"OI", kObjectInheritAce},
    {"CI", kContainerInheritAce},
    {"NP", kNoPropagateInheritAce},
    {"IO", kInheritOnlyAce},
    {"ID", kInheritedAce},
}};

// The file rights come first: the writer names a mask by one of them only when it is equal; the
// generic rights follow, which the writer combines.
constexpr std::array<Named, 10> kRightNames{{
    {"FA", kFileAllAccess},
    {"FR", kFileGenericRead},
    {"FW", kFileGenericWrite},
    {"FX", kFileGenericExecute},
    {"KA", kKeyAllAccess},
    {"KR", kKeyRead},
    {"GA", kGenericAll},
    {"GR", kGenericRead},
    {"GW", kGenericWrite},
    {"GX", kGenericExecute},
}};
// Index of `GA` in `kRightNames`. `FormatRights` splits the table here, so a file or key right
// added above must raise it.
constexpr std::size_t kFirstGenericRight = 6;
constexpr std::uint32_t kAllGenericRights = kGenericAll | kGenericRead | kGenericWrite | kGenericExecute;

// Reads a run of two-letter names from `table`, each at most once, into `value`.
template <std::size_t N>
bool ParseNames(std::string_view text, const std::array<Named, N>& table, std::uint32_t& value) {
  // One bit per table index marks the names already used, so `OIOI` is refused; a table can
  // therefore hold at most 32 names.
  std::uint32_t seen = 0;
  // An odd last letter becomes a one-character name, which matches no entry, so `OIC` fails. Empty
  // text succeeds and adds nothing: fine for flags, refused separately for rights.
  for (; !text.empty(); text.remove_prefix(std::min<std::size_t>(2, text.size()))) {
    const std::string_view name = text.substr(0, 2);
    std::size_t index = 0;
    while (index < N && table[index].text != name) {
      ++index;
    }
    if (index == N || (seen & (1u << index)) != 0) {
      return false;
    }
    seen |= 1u << index;
    value |= table[index].value;
  }
  return true;
}

std::optional<std::uint32_t> ParseRights(std::string_view text) {
  std::uint32_t mask = 0;
  if (text.starts_with("0x")) {
    text.remove_prefix(2);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mask, 16);
    // `from_chars` reports a value above 32 bits as out of range, and the `end` check refuses
    // trailing characters, as in `0x1G`.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;
    }
    return mask;
  }
  if (text.empty() || !ParseNames(text, kRightNames, mask)) {
    return std::nullopt;
  }
  return mask;
}

class SddlReader {
 public:
  explicit SddlReader(std::string_view text) : text_(text) {}

  bool atEnd() const noexcept { return text_.empty(); }
  bool take(std::string_view prefix) noexcept {
    if (!text_.starts_with(prefix)) {
      return false;
    }
    text_.remove_prefix(prefix.size());
    return true;
  }
  // Everything up to the next `stop` character (or the end), consumed.
  std::string_view until(std::string_view stops) noexcept {
    // `find_first_of` gives npos when no stop is left, and `min` turns that into the rest of the
    // text. The stop itself stays unread.
    const std::size_t end = std::min(text_.find_first_of(stops), text_.size());
    const std::string_view field = text_.substr(0, end);
    text_.remove_prefix(end);
    return field;
  }

 private:
  std::string_view text_;
};

std::optional<Ace> ParseAce(std::string_view body) {
  std::array<std::string_view, 6> fields;
  // `A;OICI;FA;;;SY` gives `A`, `OICI`, `FA`, two empty fields and `SY`. The last field takes all
  // that remains, so a seventh would land in the SID text and be refused there.
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const std::size_t end = index + 1 == fields.size() ? body.size() : body.find(';');
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    fields[index] = body.substr(0, end);
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  Ace ace;
  if (fields[0] == "A") {
    ace.type = AceType::accessAllowed;
  } else if (fields[0] == "D") {
    ace.type = AceType::accessDenied;
  } else {
    return std::nullopt;
  }
  std::uint32_t flags = 0;
  const std::optional<std::uint32_t> mask = ParseRights(fields[2]);
  std::optional<Sid> sid = SidFromText(fields[5]);
  if (!ParseNames(fields[1], kFlagNames, flags) || !mask || !fields[3].empty() || !fields[4].empty() ||
      !sid) {
    return std::nullopt;
  }
  ace.flags = static_cast<std::uint8_t>(flags);
  ace.mask = *mask;
  ace.sid = std::move(*sid);
  return ace;
}

std::string FormatRights(std::uint32_t mask) {
  for (std::size_t index = 0; index < kFirstGenericRight; ++index) {
    if (mask == kRightNames[index].value) {
      return std::string(kRightNames[index].text);
    }
  }
  std::string text;
  // 0xC0000000 has only generic bits and becomes `GRGW`; 0x80000001 has another bit and goes out
  // in hex. Zero is kept out of this branch because it would give an empty field, which
  // `ParseRights` refuses; it becomes `0x0`.
  if (mask != 0 && (mask & ~kAllGenericRights) == 0) {
    for (std::size_t index = kFirstGenericRight; index < kRightNames.size(); ++index) {
      if ((mask & kRightNames[index].value) != 0) {
        text += kRightNames[index].text;
      }
    }
    return text;
  }
  char digits[8];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, mask, 16);
  return "0x" + std::string(digits, result.ptr);
}

std::string FormatSid(const Sid& sid) {
  if (const std::optional<std::string_view> alias = SidAlias(sid)) {
    return std::string(*alias);
  }
  return SidToText(sid).value_or(std::string());
}

}  // namespace

std::optional<SecurityDescriptor> ParseSddl(std::string_view text) {
  SddlReader reader(text);
  SecurityDescriptor descriptor;
  if (reader.take("O:")) {
    // The SID has no closing mark, so it ends where the next part's letter starts. This works
    // while no accepted SID text contains `G` or `D`.
    descriptor.owner = SidFromText(reader.until("GD"));
    if (!descriptor.owner) {
      return std::nullopt;
    }
  }
  if (reader.take("G:")) {
    descriptor.group = SidFromText(reader.until("D"));
    if (!descriptor.group) {
      return std::nullopt;
    }
  }
  if (reader.take("D:")) {
    descriptor.daclProtected = reader.take("P");
    // Set before any entry is read, so a bare `D:` gives an empty list rather than an absent one.
    descriptor.dacl.emplace();
    while (reader.take("(")) {
      std::optional<Ace> ace = ParseAce(reader.until(")"));
      if (!ace || !reader.take(")")) {
        return std::nullopt;
      }
      descriptor.dacl->push_back(std::move(*ace));
    }
  }
  // Whatever the fixed order did not consume is an error, for example an `O:` after the DACL.
  if (!reader.atEnd()) {
    return std::nullopt;
  }
  return descriptor;
}

std::string FormatSddl(const SecurityDescriptor& descriptor) {
  std::string text;
  if (descriptor.owner) {
    text += "O:" + FormatSid(*descriptor.owner);
  }
  if (descriptor.group) {
    text += "G:" + FormatSid(*descriptor.group);
  }
  if (descriptor.dacl) {
    text += descriptor.daclProtected ? "D:P" : "D:";
    for (const Ace& ace : *descriptor.dacl) {
      text += ace.type == AceType::accessAllowed ? "(A;" : "(D;";
      for (const Named& flag : kFlagNames) {
        if ((ace.flags & flag.value) != 0) {
          text += flag.text;
        }
      }
      text += ';' + FormatRights(ace.mask) + ";;;" + FormatSid(ace.sid) + ')';
    }
  }
  return text;
}

}  // namespace hoistwarden::platform
