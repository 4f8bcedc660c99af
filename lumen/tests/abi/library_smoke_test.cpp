/*
 * Loads the built library at run time and checks that the content hash it exports equals the
 * constant compiled into this test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "exported.h"
#include "lumen_content_hash.h"

namespace {

TEST(LumenLibrary, ExportsTheBuildMatchValueOfThisBuild) {
  void* library = dlopen(LUMEN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto* contentHash = EXPORTED(library, qxb_get_lumen_content_hash);
  ASSERT_NE(contentHash, nullptr) << dlerror();
  EXPECT_EQ(contentHash(), lumen::kLumenContentHash);
  dlclose(library);
}

}  // namespace
