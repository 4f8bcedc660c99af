/*
 * Loads the built shared library at run time, looks up its exported hash function by name and
 * compares the result with the constant compiled into this test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "lumen_content_hash.h"

namespace {

TEST(LumenLibrary, ExportsTheBuildMatchValueOfThisBuild) {
  void* library = dlopen(LUMEN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using ContentHash = std::int32_t (*)();
  auto content_hash = reinterpret_cast<ContentHash>(dlsym(library, "qxb_get_lumen_content_hash"));
  ASSERT_NE(content_hash, nullptr) << dlerror();
  EXPECT_EQ(content_hash(), lumen::kLumenContentHash);
  dlclose(library);
}

}  // namespace
