#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/security_descriptor.h"

namespace hoistwarden::platform {

// The subset of the security descriptor definition language that the helper writes:
//   ["O:" sid] ["G:" sid] ["D:" ["P"] ace*]          (in this order, each at most once)
//   ace    = "(" ("A" | "D") ";" flags ";" rights ";;;" sid ")"
//   flags  = any of "OI" "CI" "NP" "IO" "ID", each at most once
//   rights = "0x" hex digits, or any of "GA" "GR" "GW" "GX" "FA" "FR" "FW" "FX" "KA" "KR", each at most
//            once
//   sid    = "S-1-..." or an alias "SY" "BA" "BU" "AU"
// Object entries, conditional entries, other descriptor flags and the SACL are not part of it.
// Anything outside the subset: nullopt.
std::optional<SecurityDescriptor> ParseSddl(std::string_view text);

// The SDDL text of a descriptor whose SIDs are valid: well-known SIDs by their alias, rights by
// "FA", "FR", "FW", "FX", "KA" or "KR" when the mask is exactly one of them, else by the generic
// abbreviations when the mask holds only generic rights, else as "0x" and lower-case hex. Parsing the text
// gives the descriptor back.
std::string FormatSddl(const SecurityDescriptor& descriptor);

}  // namespace hoistwarden::platform
