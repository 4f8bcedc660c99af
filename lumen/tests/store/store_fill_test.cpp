/*
 * Checks that a Store runs its fill callback once, while creating the database file, and that a
 * failing fill is rolled back. The Store opens its file on first use, not in its constructor, and
 * both tests rely on that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "store/store.h"

namespace lumen {
namespace {

// A store in a data folder of its own (LUMEN_DATA_DIR), removed afterwards.
class StoreFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(::testing::TempDir()) / (std::string("store-fill-") + test->name());
    std::filesystem::remove_all(folder_);
    setenv("LUMEN_DATA_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LUMEN_DATA_DIR");
    std::filesystem::remove_all(folder_);
  }

  static std::int64_t settingsRows(Store& store) {
    return store.use([](Database& database) {
      Statement count(database, "SELECT COUNT(*) FROM settings");
      count.step();
      return std::get<std::int64_t>(count.column(0));
    });
  }

  std::filesystem::path folder_;
};

TEST_F(StoreFillTest, TheFillRunsWhenTheFileIsCreatedAndNeverOnALaterOpening) {
  int fills = 0;
  // The callback needs the store it is passed to, so it goes through this pointer, which must be
  // set before the first use.
  Store* filled = nullptr;
  Store store([&] {
    ++fills;
    filled->use([](Database& database) { database.execute("INSERT INTO settings VALUES ('seeded', 1)"); });
  });
  filled = &store;
  EXPECT_EQ(settingsRows(store), 1);
  store.close();
  // Using a closed store opens the same file again, this time without the fill.
  EXPECT_EQ(settingsRows(store), 1);

  Store later([&] { ++fills; });
  EXPECT_EQ(settingsRows(later), 1);
  EXPECT_EQ(fills, 1);
}

TEST_F(StoreFillTest, AFailingFillFailsTheOpeningAndKeepsNoneOfItsWrites) {
  Store* filled = nullptr;
  Store store([&] {
    filled->use([](Database& database) { database.execute("INSERT INTO settings VALUES ('half', 1)"); });
    throw std::runtime_error("the fill failed");
  });
  filled = &store;
  EXPECT_THROW(store.use([](Database&) {}), std::runtime_error);
  // This use succeeds, so the fill did not run again, and the count shows that its insert was
  // undone.
  EXPECT_EQ(settingsRows(store), 0);
}

}  // namespace
}  // namespace lumen
