/*
 * Exercises RecordTable on a real SQLite file: order, replacement, removal, persistence and
 * rollback. Each test opens its own Database as a local, which is destroyed before TearDown
 * deletes the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/record_table.h"

namespace lumen {
namespace {

// A database file of its own in the test's temporary folder, removed afterwards.
class RecordTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    file_ = std::filesystem::path(::testing::TempDir()) / (std::string(test->name()) + ".sqlite3");
    // A file left by an interrupted run would otherwise bring its old records into this test.
    std::filesystem::remove(file_);
  }
  void TearDown() override { std::filesystem::remove(file_); }

  std::filesystem::path file_;
};

TEST_F(RecordTableTest, KeepsRecordsInTheOrderTheyWereFirstStoredAndReplacesInPlace) {
  Database database(file_);
  RecordTable table(database, "records");
  table.put("b", "{\"v\":1}");
  table.put("a", "{\"v\":2}");
  table.put("b", "{\"v\":3}");

  // "b" was stored first and keeps that place when its body is replaced.
  EXPECT_EQ(table.bodies(), (std::vector<std::string>{"{\"v\":3}", "{\"v\":2}"}));
}

TEST_F(RecordTableTest, RemoveSaysWhetherARecordHadTheKey) {
  Database database(file_);
  RecordTable table(database, "records");
  table.put("a", "{}");

  EXPECT_TRUE(table.remove("a"));
  EXPECT_FALSE(table.remove("a"));
  EXPECT_TRUE(table.bodies().empty());
}

TEST_F(RecordTableTest, RecordsOutliveTheDatabaseThatWroteThem) {
  {
    // The inner block ends this connection, so the records below can only come from the file.
    Database database(file_);
    RecordTable(database, "records").put("a", "{}");
  }
  Database reopened(file_);
  EXPECT_EQ(RecordTable(reopened, "records").bodies(), std::vector<std::string>{"{}"});
}

TEST_F(RecordTableTest, AFailingWriteLeavesNothingBehind) {
  Database database(file_);
  RecordTable table(database, "records");
  // The insert itself succeeds; the exception leaving the callback must undo it and still reach
  // the caller.
  EXPECT_THROW(database.write([&] {
    Statement insert(database, "INSERT INTO records (key, position, body) VALUES ('a', 1, '{}')");
    insert.step();
    throw std::runtime_error("interrupted");
  }),
               std::runtime_error);

  EXPECT_TRUE(table.bodies().empty());
}

}  // namespace
}  // namespace lumen
