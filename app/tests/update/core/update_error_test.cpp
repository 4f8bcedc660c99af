/*
 * Checks the text that describeUpdateError gives for each kind of update error, and that the
 * message and details can still be read separately. The table catches errors by their common base,
 * so the description must depend on the object's actual type. Other standard exceptions give their
 * own text without a prefix.
 */
#include "update/core/update_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace glowmere::update {
namespace {

TEST(UpdateErrorTest, EachKindHasItsTextForm) {
  struct Row {
    const char* name;
    std::function<void()> raise;
    QString text;
  };
  // Each lambda throws its concrete type; storing the errors in a base-typed member would slice
  // them. In the last row, chained QString::arg calls would put the path in place of the %1 inside
  // the message.
  const Row rows[] = {
      {"format", [] { throw UpdateFormatError("Invalid date format"); },
       "FormatException: Invalid date format"},
      {"state", [] { throw UpdateStateError("release.json signature verification failed."); },
       "Bad state: release.json signature verification failed."},
      {"unsupported", [] { throw UpdateUnsupportedError("Unsupported update URL scheme: ftp"); },
       "Unsupported operation: Unsupported update URL scheme: ftp"},
      {"file", [] { throw UpdateFileSystemError("Artifact length mismatch: expected 3, got 2", "/tmp/a b"); },
       "FileSystemException: Artifact length mismatch: expected 3, got 2, path = '/tmp/a b'"},
      {"argument", [] { throw UpdateArgumentError("percentage", "must be at most 100", "101"); },
       "Invalid argument percentage: must be at most 100 (101)"},
      {"type", [] { throw UpdateTypeError("schemaVersion must be an integer, not a string."); },
       "Type error: schemaVersion must be an integer, not a string."},
      // Placeholders inside a message are text, not substitution marks.
      {"placeholder in message", [] { throw UpdateFileSystemError("bad %1 %2", "%1"); },
       "FileSystemException: bad %1 %2, path = '%1'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.raise();
      // Without this line, a row that raised nothing would pass unnoticed.
      ADD_FAILURE() << "nothing raised";
    } catch (const UpdateError& error) {
      EXPECT_EQ(describeUpdateError(error), row.text);
    }
  }
}

TEST(UpdateErrorTest, KeepsMessageAndDetailsApart) {
  // The non-ASCII letter checks that the path is decoded as UTF-8 and comes through the
  // description unchanged.
  const UpdateFileSystemError file("gone", "/x/é");
  EXPECT_EQ(file.message(), "gone");
  EXPECT_EQ(file.path(), QString::fromUtf8("/x/é"));
  EXPECT_EQ(describeUpdateError(file), QString::fromUtf8("FileSystemException: gone, path = '/x/é'"));
  const UpdateArgumentError argument("name", "message", "value");
  EXPECT_EQ(argument.name(), "name");
  EXPECT_EQ(argument.value(), "value");
}

TEST(UpdateErrorTest, OtherExceptionsAreDescribedByTheirOwnText) {
  EXPECT_EQ(describeUpdateError(std::runtime_error("disk full")), "disk full");
}

}  // namespace
}  // namespace glowmere::update
