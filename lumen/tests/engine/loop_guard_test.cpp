/*
 * Runs guardLoops over a table of small scripts and compares the result with a hand-written
 * expectation. In the expectations '@' stands for the text of kBudgetCheck, which is filled in
 * before the comparison, so the rows stay readable and independent of that text. Rows whose
 * guarded text equals the source pin down what the guard must leave untouched.
 */
#include "engine/loop_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumen {
namespace {

TEST(LoopGuard, PutsTheBudgetInFrontOfEveryLoopConditionAndFunctionBodyOnly) {
  struct Row {
    const char* name;
    const char* source;
    const char* guarded;
  };
  const std::string b = kBudgetCheck;
  // An existing condition is wrapped in parentheses, so the && applies to it as a whole even if it
  // holds an ||. An empty condition, as in for (;;), becomes the bare check.
  const std::vector<Row> rows = {
      {"while", "while (x < 3) { x++; }", "while (@() && (x < 3)) { x++; }"},
      {"do-while", "do { x++; } while (x)", "do { x++; } while (@() && (x))"},
      {"three-part for", "for (var i = 0; i < n; i++) {}", "for (var i = 0;@() && ( i < n); i++) {}"},
      {"for without condition", "for (;;) x++;", "for (;@();) x++;"},
      {"for-in is left alone", "for (var k in o) {}", "for (var k in o) {}"},
      {"function body", "function f(a, b) { return a; }", "function f(a, b) {@(); return a; }"},
      {"function expression", "var g = function (a) {};", "var g = function (a) {@();};"},
      {"words in strings and comments", "var s = 'while (1)'; // for (;;)\n/* function x() {} */",
       "var s = 'while (1)'; // for (;;)\n/* function x() {} */"},
      {"a property named like a keyword", "o.for(1); o. while (2);", "o.for(1); o. while (2);"},
      {"longer words", "awhile(1); fortune(2); functions(3) {}", "awhile(1); fortune(2); functions(3) {}"},
      {"nested brackets in a for header", "for (i = f(a, [1; 2]); g(i); ) {}",
       "for (i = f(a, [1; 2]);@() && ( g(i)); ) {}"},
      {"an unclosed source is left as it is", "while (x) {", "while (x) {"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string expected = row.guarded;
    // The search resumes behind the inserted text, so an '@' inside kBudgetCheck itself would not
    // be expanded again.
    for (std::size_t at = expected.find('@'); at != std::string::npos;
         at = expected.find('@', at + b.size())) {
      expected.replace(at, 1, b);
    }
    const std::string guarded = guardLoops(row.source);
    EXPECT_EQ(guarded, expected);
    // Guarding must not add or drop a line break, or line numbers in the guarded script would no
    // longer match the source.
    EXPECT_EQ(std::count(guarded.begin(), guarded.end(), '\n'),
              std::count(row.source, row.source + std::char_traits<char>::length(row.source), '\n'));
  }
}

}  // namespace
}  // namespace lumen
