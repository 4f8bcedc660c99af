/*
 * Checks that key handles and the types that hold them stay open across moves, are closed with
 * their last owner and leave a moved-from source empty. Directory descriptors play the part of
 * keys, so whether a key is still open can be asked with fcntl on the number noted before.
 */
#include "platform/owned_reg_key.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "platform/handle_results.h"

namespace hoistwarden::platform {
namespace {

OwnedHandle OpenDirectory() {
  OwnedHandle directory(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(directory.valid());
  return directory;
}

bool IsKeyHandleOpen(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) != -1;
}

TEST(OwnedRegKey, MovesLeaveTheSourceEmptyAndTheKeyIsClosedOnce) {
  int descriptor = -1;
  {
    OwnedRegKey key(OpenDirectory());
    descriptor = key.get();
    OwnedRegKey moved(std::move(key));
    EXPECT_FALSE(key.valid());
    EXPECT_EQ(moved.get(), descriptor);
    OwnedRegKey assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.valid());
    // Two moves later the number is still open, though two emptied owners are in scope beside the
    // one that holds it.
    EXPECT_TRUE(IsKeyHandleOpen(descriptor));
  }
  EXPECT_FALSE(IsKeyHandleOpen(descriptor));
}

TEST(OptionalRegKey, IsEngagedOnlyWithAKeyAndMovingDisengagesTheSource) {
  const OptionalRegKey none;
  EXPECT_FALSE(none.engaged());
  EXPECT_FALSE(none.key().valid());

  int descriptor = -1;
  {
    OptionalRegKey opened{OwnedRegKey(OpenDirectory())};
    descriptor = opened.key().get();
    EXPECT_TRUE(opened.engaged());
    OptionalRegKey moved(std::move(opened));
    EXPECT_FALSE(opened.engaged());
    EXPECT_FALSE(opened.key().valid());
    EXPECT_TRUE(moved.engaged());
    OptionalRegKey assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.engaged());
    EXPECT_EQ(assigned.key().get(), descriptor);
    EXPECT_TRUE(IsKeyHandleOpen(descriptor));
  }
  EXPECT_FALSE(IsKeyHandleOpen(descriptor));

  // reset() must close the key at once: the object is still in scope when the number is probed.
  OptionalRegKey reset{OwnedRegKey(OpenDirectory())};
  descriptor = reset.key().get();
  reset.reset();
  EXPECT_FALSE(reset.engaged());
  EXPECT_FALSE(IsKeyHandleOpen(descriptor));
}

TEST(HandleTriple, ReleasesEveryHandleItHolds) {
  int descriptors[2] = {-1, -1};
  {
    // The middle handle stays empty, so release also has to cope with a gap between two held ones.
    HandleTriple chain{.root = OpenDirectory(), .middle = {}, .leaf = OpenDirectory()};
    descriptors[0] = chain.root.get();
    descriptors[1] = chain.leaf.get();
  }
  EXPECT_FALSE(IsKeyHandleOpen(descriptors[0]));
  EXPECT_FALSE(IsKeyHandleOpen(descriptors[1]));
}

}  // namespace
}  // namespace hoistwarden::platform
