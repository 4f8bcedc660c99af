#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sid.h"

namespace hoistwarden::platform {

// Access rights as a DACL entry states them, with the values their SDDL abbreviations stand for.
inline constexpr std::uint32_t kFileReadData = 0x1;
inline constexpr std::uint32_t kFileWriteData = 0x2;
inline constexpr std::uint32_t kFileExecute = 0x20;
inline constexpr std::uint32_t kFileAllAccess = 0x1F01FF;       // FA
inline constexpr std::uint32_t kFileGenericRead = 0x120089;     // FR
inline constexpr std::uint32_t kFileGenericWrite = 0x120116;    // FW
inline constexpr std::uint32_t kFileGenericExecute = 0x1200A0;  // FX
inline constexpr std::uint32_t kGenericAll = 0x10000000;        // GA
inline constexpr std::uint32_t kGenericExecute = 0x20000000;    // GX
inline constexpr std::uint32_t kGenericWrite = 0x40000000;      // GW
inline constexpr std::uint32_t kGenericRead = 0x80000000;       // GR
// Registry key rights.
inline constexpr std::uint32_t kKeyQueryValue = 0x1;
inline constexpr std::uint32_t kKeySetValue = 0x2;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x4;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;  // KA
inline constexpr std::uint32_t kKeyRead = 0x20019;       // KR

// Entry flags.
inline constexpr std::uint8_t kObjectInheritAce = 0x01;       // OI
inline constexpr std::uint8_t kContainerInheritAce = 0x02;    // CI
inline constexpr std::uint8_t kNoPropagateInheritAce = 0x04;  // NP
inline constexpr std::uint8_t kInheritOnlyAce = 0x08;         // IO
inline constexpr std::uint8_t kInheritedAce = 0x10;           // ID

enum class AceType : std::uint8_t { accessAllowed = 0, accessDenied = 1 };

// One DACL entry.
struct Ace {
  AceType type = AceType::accessAllowed;
  std::uint8_t flags = 0;
  std::uint32_t mask = 0;
  Sid sid;

  friend bool operator==(const Ace&, const Ace&) = default;
};

// Who owns an object and who may do what with it: owner, primary group, and an ordered list of allow
// and deny entries. Each part may be absent, as in a descriptor read from text that leaves it out;
// an absent DACL (no list at all) differs from an empty one (nobody allowed).
struct SecurityDescriptor {
  std::optional<Sid> owner;
  std::optional<Sid> group;
  std::optional<std::vector<Ace>> dacl;
  bool daclProtected = false;

  friend bool operator==(const SecurityDescriptor&, const SecurityDescriptor&) = default;
};

}  // namespace hoistwarden::platform
