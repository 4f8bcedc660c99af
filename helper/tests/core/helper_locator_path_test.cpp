/*
 * Pins how a helper path is reduced to a form that can be compared as plain text. The expected
 * results follow from the characters of the path alone: separators and dot segments are resolved,
 * while letter case, backslashes and non-ASCII bytes stay as they are.
 */
#include "core/helper_locator_path.h"

#include <gtest/gtest.h>

namespace hoistwarden::core {
namespace {

// In the third row the empty and "." segments vanish and ".." removes "bin", leaving
// /opt/Glow/helper. A path that cancels out gives ".", but an empty one stays empty.
TEST(NormalizeHelperLocatorPath, GivesTheLexicalComparableFormWithoutFoldingCase) {
  const struct {
    const char* name;
    const char* path;
    const char* normal;
  } cases[] = {
      {"already normal", "/opt/Glow/helper", "/opt/Glow/helper"},
      {"mixed case kept", "/Opt/GLOW/Hoistwarden", "/Opt/GLOW/Hoistwarden"},
      {"dot, double dot, repeated and trailing separators", "/opt//Glow/./bin/../helper/",
       "/opt/Glow/helper"},
      {"double dot after the root", "/../../opt", "/opt"},
      {"last name a double dot", "/opt/Glow/bin/..", "/opt/Glow"},
      {"several trailing separators", "/opt/Glow///", "/opt/Glow"},
      {"root keeps its separator", "/", "/"},
      {"repeated root separators", "///", "/"},
      {"everything cancels", "a/..", "."},
      {"relative path", "./a/b/../c", "a/c"},
      {"empty stays empty", "", ""},
      {"backslash is part of a name", "/opt/Glow\\bin/", "/opt/Glow\\bin"},
      {"non-ASCII letters keep their case", "/opt/\xc3\x89t\xc3\xa9/", "/opt/\xc3\x89t\xc3\xa9"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NormalizeHelperLocatorPath(row.path), row.normal);
  }
}

// Folding case would make two distinct directories on a case-sensitive file system compare equal.
TEST(NormalizeHelperLocatorPath, PathsDifferingOnlyInCaseStayDifferent) {
  EXPECT_NE(NormalizeHelperLocatorPath("/opt/App"), NormalizeHelperLocatorPath("/opt/app"));
  EXPECT_EQ(NormalizeHelperLocatorPath("/opt/App/"), NormalizeHelperLocatorPath("/opt/./App"));
}

}  // namespace
}  // namespace hoistwarden::core
