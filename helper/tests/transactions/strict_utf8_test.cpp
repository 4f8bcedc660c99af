/*
 * Checks the strict UTF-8 test, the two conversions built around it, and how an errno becomes a
 * journal error. The conversions hand back their input unchanged, so their effect lies in what
 * they refuse and under which message.
 */
#include "transactions/strict_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "pinned_scratch_directory.h"

namespace hoistwarden::transactions {
namespace {

using Kind = WindowsTransactionJournalErrorKind;
using testing::ExpectJournalError;

TEST(StrictUtf8Test, AcceptsShortestFormsUpToTheLastCodePoint) {
  struct Row {
    const char* name;
    std::string text;
    bool valid;
  };
  // The rows sit on both sides of each boundary. ED 9F BF is U+D7FF, the last before the
  // surrogates, and ED A0 80 would be U+D800. F4 90 80 80 would be 0x110000, one past the end. C1
  // BF spells 0x7F in two bytes where one is enough.
  const Row rows[] = {
      {"ascii", "plain/path.txt", true},
      {"nulByte", std::string("a\0b", 3), true},
      {"twoBytes", "\xC3\xA9", true},
      {"threeBytes", "\xE2\x82\xAC", true},
      {"lastBeforeSurrogates", "\xED\x9F\xBF", true},
      {"fourBytes", "\xF0\x9F\x98\x80", true},
      {"lastCodePoint", "\xF4\x8F\xBF\xBF", true},
      {"loneContinuation", "\x80", false},
      {"overlongTwo", "\xC1\xBF", false},
      {"overlongThree", "\xE0\x9F\xBF", false},
      {"overlongFour", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"aboveLastCodePoint", "\xF4\x90\x80\x80", false},
      {"leadF5", "\xF5\x80\x80\x80", false},
      {"truncated", "\xE2\x82", false},
      {"badContinuation", "\xE2\x28\xA1", false},
      {"latin1", "caf\xE9", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsStrictUtf8(row.text), row.valid);
  }
}

TEST(StrictUtf8Test, ConversionsReturnTheirInputOrRaiseTheirOwnMessage) {
  EXPECT_EQ(Utf8ToWide("bin/caf\xC3\xA9"), "bin/caf\xC3\xA9");
  EXPECT_EQ(WideToUtf8("bin/caf\xC3\xA9"), "bin/caf\xC3\xA9");
  // Empty text is refused like malformed text. The same input gives a journal message in one
  // direction and a path message in the other.
  for (const std::string& text : {std::string(), std::string("caf\xE9")}) {
    ExpectJournalError([&] { Utf8ToWide(text); }, {journal_message::kInvalidJournalUtf8, Kind::invalid});
    ExpectJournalError([&] { WideToUtf8(text); }, {journal_message::kInvalidPathUtf8, Kind::invalid});
  }
}

TEST(WindowsTransactionJournalErrorTest, RaisedErrorsCarryTheErrnoAndItsKind) {
  struct Row {
    int code;
    Kind kind;
  };
  // The kind follows from the errno alone: busy codes, ELOOP for a link, and ioFailure for the
  // others here.
  for (const Row row : {Row{EWOULDBLOCK, Kind::busy}, Row{EBUSY, Kind::busy}, Row{ELOOP, Kind::unsafeObject},
                        Row{ENOENT, Kind::ioFailure}, Row{EIO, Kind::ioFailure}}) {
    SCOPED_TRACE(row.code);
    ExpectJournalError([&] { RaiseWindowsTransactionJournalError(row.code, journal_message::kRenameFailed); },
                       {journal_message::kRenameFailed, row.kind, row.code});
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
