/*
 * Checks that a descriptor is closed exactly when its owner gives it up, by noting the raw number
 * from get() and asking the kernel about it afterwards. A probe for a closed number holds only
 * while nothing opens another descriptor in between, since the kernel reuses the lowest free
 * number.
 */
#include "platform/owned_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace hoistwarden::platform {
namespace {

int OpenDevNull() {
  const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(descriptor, 0);
  return descriptor;
}

bool IsOpen(int descriptor) {
  // F_GETFD changes nothing and fails with EBADF once the number is closed.
  return ::fcntl(descriptor, F_GETFD) != -1;
}

TEST(OwnedHandle, DestructionClosesTheDescriptor) {
  int descriptor = -1;
  {
    OwnedHandle handle(OpenDevNull());
    descriptor = handle.get();
    EXPECT_TRUE(handle.valid());
  }
  EXPECT_FALSE(IsOpen(descriptor));
}

TEST(OwnedHandle, MoveConstructionLeavesTheSourceEmpty) {
  OwnedHandle source(OpenDevNull());
  const int descriptor = source.get();
  OwnedHandle target(std::move(source));
  EXPECT_FALSE(source.valid());
  EXPECT_EQ(source.get(), OwnedHandle::kEmpty);
  EXPECT_EQ(target.get(), descriptor);
  EXPECT_TRUE(IsOpen(descriptor));
}

TEST(OwnedHandle, MoveAssignmentClosesTheHandleHeldBefore) {
  OwnedHandle held(OpenDevNull());
  const int replaced = held.get();
  OwnedHandle incoming(OpenDevNull());
  const int kept = incoming.get();
  held = std::move(incoming);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(held.get(), kept);
  EXPECT_TRUE(IsOpen(kept));
  EXPECT_FALSE(incoming.valid());
}

TEST(OwnedHandle, MoveAssignmentIntoItselfKeepsTheHandleOpen) {
  OwnedHandle handle(OpenDevNull());
  const int descriptor = handle.get();
  OwnedHandle& alias = handle;
  // An assignment that closed its old descriptor before looking at the source would lose it here.
  handle = std::move(alias);
  EXPECT_EQ(handle.get(), descriptor);
  EXPECT_TRUE(IsOpen(descriptor));
}

TEST(OwnedHandle, ResetClosesAndResetToTakesTheNewDescriptor) {
  OwnedHandle handle(OpenDevNull());
  const int first = handle.get();
  // Opened while the first is still held, so the two numbers differ and the first can be probed
  // alone.
  const int second = OpenDevNull();
  handle.resetTo(second);
  EXPECT_FALSE(IsOpen(first));
  EXPECT_EQ(handle.get(), second);
  handle.reset();
  EXPECT_FALSE(IsOpen(second));
  EXPECT_FALSE(handle.valid());
}

TEST(OwnedHandle, NegativeValuesAreEmptyAndDescriptorZeroIsReal) {
  EXPECT_FALSE(OwnedHandle().valid());
  EXPECT_FALSE(OwnedHandle(-7).valid());
  // Descriptor 0 is owned and closed like any other; a copy puts stdin back afterwards.
  const int saved_stdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  {
    OwnedHandle zero(0);
    EXPECT_TRUE(zero.valid());
  }
  EXPECT_FALSE(IsOpen(0));
  // The copy is missing, -1, when descriptor 0 was already closed at the start; then there is
  // nothing to restore.
  if (saved_stdin >= 0) {
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
  }
}

}  // namespace
}  // namespace hoistwarden::platform
