#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trust/protected_inno_expectation.h"

namespace hoistwarden::trust {

// The installer's arguments after its program name: the signed switches in order, then
// "/DIR=<targetPath>" and "/LOG=<targetParent>/<logFileName>". Both paths must be absolute and in
// normal form (WindowsInnoPolicyError otherwise). The runner passes them as argv, unquoted.
std::vector<std::string> BuildInnoInstallerArguments(const ProtectedInnoExpectation& expectation,
                                                     std::string_view targetPath,
                                                     std::string_view targetParent);

// One argument quoted so that a Windows command-line parser reads back exactly `text`.
std::string QuoteWindowsArgument(std::string_view text);

}  // namespace hoistwarden::trust
