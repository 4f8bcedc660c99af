/*
 * Exercises a durable record kept in two files, record.json and record.next, inside a throwaway
 * user's folder. The tests plant slots or stop a write part-way, read through ReadOutcome, and
 * then inspect which slots remain. A read is not passive: it promotes or deletes a leftover next
 * slot, or it refuses and leaves the slots as they were. Slot contents must therefore be checked
 * before a read when the leftover itself matters. The two crash tests share one table, stopping
 * the write once by an exception and once by killing a child process.
 */
#include "recovery/portable_store/two_slot_durable_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_store_write_at.h"
#include "error_message.h"
#include "platform/test_build_hooks.h"
#include "platform/test_seam.h"
#include "portable_slot_folder.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "recovery/portable_store/windows_portable_transaction_store_fault_injector.h"
#include "test_build_hook_table.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::PortableSlotFolder;
using testing::ThrowawayUser;

constexpr std::string_view kPrimary = "record.json";
constexpr std::string_view kNext = "record.next";
// Counted in bytes and inclusive; being this small, it lets the size test build texts of 16 and 17
// bytes.
constexpr std::uint64_t kLimit = 16;

std::string SlotIndexText(std::string_view detail) {
  return std::string(portable_index_message::kPrefix) + std::string(detail);
}

// Values are texts starting with "v"; a value may follow another that sorts no later than it.
void AcceptValue(std::string_view text) {
  // Rejection is signalled by throwing. Both "" and "x" are rejected, while "v0" is a valid value
  // that can still fail the ordering rule.
  if (!text.starts_with('v')) {
    throw std::runtime_error("not a value");
  }
}

// The comparison is by characters, not by number: "v1" before "v2" is forward, an equal pair is
// forward too, and "v10" would sort before "v2".
WindowsPortableValidPairDecision LaterOrSame(std::string_view first, std::string_view second) {
  return first <= second ? WindowsPortableValidPairDecision::forwardTransition
                         : WindowsPortableValidPairDecision::notForwardTransition;
}

// Reads and writes share this description, so a value accepted by one is judged by the same
// validator, order and limit in the other.
TwoSlotDurableFile FileIn(const PortableSlotFolder& folder) {
  return {.folder = folder.handle(),
          .primaryName = kPrimary,
          .nextName = kNext,
          .limit = kLimit,
          .userSid = folder.sid(),
          .userSidString = folder.sidText(),
          .validator = AcceptValue,
          .pairDecision = LaterOrSame};
}

// The value a read returns ("absent" for none), or the message it fails with.
std::string ReadOutcome(const PortableSlotFolder& folder) {
  // Filled inside the lambda and used only when nothing was thrown, so one string can stand for a
  // value, an absence or a failure.
  std::string outcome;
  const std::string error = ErrorMessage<std::runtime_error>([&] {
    const DurableReadResult result = ReadTwoSlotDurableFile(FileIn(folder));
    // "absent" cannot be mistaken for a stored value, since values start with "v".
    outcome = result.present ? result.text : "absent";
  });
  return error == kNoError ? outcome : error;
}

TEST(TwoSlotDurableFile, ReadTableRows) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  // In the slot fields nullopt means no file and "" means an empty file; the table depends on that
  // difference.
  struct Row {
    const char* name;
    std::optional<std::string> primary;  // nullopt: absent
    std::optional<std::string> next;
    std::string outcome;
    std::optional<std::string> primaryAfter;
    std::optional<std::string> nextAfter;
  };
  const std::string unsafe = SlotIndexText(portable_index_message::kCrashStateUnsafe);
  // A valid primary lets the read discard an empty or torn next, because the older value still
  // stands. Without a primary, an empty next counts as nothing written, but a torn "x" is refused
  // and kept. A bad primary is refused even beside a valid next. For "v1" with "v2", the order
  // rule allows the step, so "v2" moves into the primary and next disappears.
  const std::vector<Row> rows = {
      {"valid primary alone", "v1", std::nullopt, "v1", "v1", std::nullopt},
      {"valid next that may follow is promoted", "v1", "v2", "v2", "v2", std::nullopt},
      {"valid next that may not follow", "v2", "v1",
       SlotIndexText(portable_index_message::kValidPairNotForward), "v2", "v1"},
      {"empty next beside a valid primary is deleted", "v1", "", "v1", "v1", std::nullopt},
      {"torn next beside a valid primary is deleted", "v1", "x", "v1", "v1", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, "absent", std::nullopt, std::nullopt},
      {"valid next of a first write is promoted", std::nullopt, "v1", "v1", "v1", std::nullopt},
      {"empty next of a first write is deleted", std::nullopt, "", "absent", std::nullopt, std::nullopt},
      {"torn next of a first write", std::nullopt, "x", unsafe, std::nullopt, "x"},
      {"empty primary", "", std::nullopt, unsafe, "", std::nullopt},
      {"invalid primary beside a valid next", "x", "v1", unsafe, "x", "v1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for every row keeps slots left by one row out of the next.
    const PortableSlotFolder folder(user);
    // This tests for presence, not for text, so a row with "" still plants an empty file.
    if (row.primary) {
      folder.plant(kPrimary, *row.primary);
    }
    if (row.next) {
      folder.plant(kNext, *row.next);
    }
    // The read has to come before the two slot checks, because it is what changes the slots.
    EXPECT_EQ(ReadOutcome(folder), row.outcome);
    EXPECT_EQ(folder.content(kPrimary), row.primaryAfter);
    EXPECT_EQ(folder.content(kNext), row.nextAfter);
  }
}

TEST(TwoSlotDurableFile, UnsafeSlotsRefuseTheRead) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  const std::string unsafe = SlotIndexText(portable_index_message::kCrashStateUnsafe);
  {
    SCOPED_TRACE("a primary that the user's group can read");
    const PortableSlotFolder folder(user);
    // The content is valid and the owner is right, so the group read bit is the sole ground for
    // refusal.
    folder.plant(kPrimary, "v1", 0640);
    EXPECT_EQ(ReadOutcome(folder), unsafe);
  }
  {
    SCOPED_TRACE("a primary owned by root");
    const PortableSlotFolder folder(user);
    folder.plant(kPrimary, "v1");
    // plant() gives the file to the user, so ownership has to be changed afterwards.
    ASSERT_EQ(::chown((folder / kPrimary).c_str(), 0, 0), 0);
    EXPECT_EQ(ReadOutcome(folder), unsafe);
  }
  {
    SCOPED_TRACE("a next slot that is a symbolic link");
    const PortableSlotFolder folder(user);
    folder.plant(kPrimary, "v1");
    // The link's target is itself a valid later value; a read that followed the link would promote
    // "v2" instead of refusing.
    folder.plant("elsewhere", "v2");
    std::filesystem::create_symlink("elsewhere", folder / kNext);
    EXPECT_EQ(ReadOutcome(folder), unsafe);
  }
  {
    SCOPED_TRACE("a next slot a live writer holds");
    const PortableSlotFolder folder(user);
    folder.plant(kPrimary, "v1");
    folder.plant(kNext, "v2");
    // A flock belongs to the open file description, so this lock also conflicts with a separate
    // open made by the reader in the same process. LOCK_EX does not need write access.
    const int held = ::open((folder / kNext).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ReadOutcome(folder), unsafe);
    ::close(held);
    // Closing the descriptor released the lock; the same two slots now resolve normally, which
    // shows that the lock alone caused the refusal.
    EXPECT_EQ(ReadOutcome(folder), "v2");
  }
}

TEST(TwoSlotDurableFile, SizeLimits) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  // One "v" and 15 times "a" make exactly 16 bytes; the next text adds a 17th.
  const std::string atLimit = "v" + std::string(kLimit - 1, 'a');
  const std::string overLimit = atLimit + "a";
  {
    SCOPED_TRACE("a slot of exactly the limit is read, one byte more is refused");
    const PortableSlotFolder folder(user);
    folder.plant(kPrimary, atLimit);
    EXPECT_EQ(ReadOutcome(folder), atLimit);
    // Removed first because plant() creates with O_EXCL and would fail on an existing slot.
    std::filesystem::remove(folder / kPrimary);
    folder.plant(kPrimary, overLimit);
    EXPECT_EQ(ReadOutcome(folder), SlotIndexText(portable_index_message::kRecordExceedsLimit));
  }
  {
    SCOPED_TRACE("writes of an empty text or of the limit plus one touch nothing");
    const PortableSlotFolder folder(user);
    // Lengths 0 and 17 lie just outside the accepted range of 1 to 16. The long text starts with
    // "v", so its length is what gets it refused.
    for (const std::string& text : {std::string(), overLimit}) {
      EXPECT_EQ(ErrorMessage<std::runtime_error>([&] { WriteTwoSlotDurableFile(FileIn(folder), text); }),
                SlotIndexText(portable_index_message::kRecordLengthInvalid));
    }
    // Neither slot exists afterwards, so the length was checked before a file was left behind.
    EXPECT_FALSE(folder.content(kPrimary));
    EXPECT_FALSE(folder.content(kNext));
    WriteTwoSlotDurableFile(FileIn(folder), atLimit);
    EXPECT_EQ(folder.content(kPrimary), atLimit);
  }
}

TEST(TwoSlotDurableFile, WritesMoveForwardOnlyAndLeaveOnePrivateSlot) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  const PortableSlotFolder folder(user);
  WriteTwoSlotDurableFile(FileIn(folder), "v1");
  // Repeating the current value is allowed, since the order rule treats an equal pair as forward.
  WriteTwoSlotDurableFile(FileIn(folder), "v1");
  WriteTwoSlotDurableFile(FileIn(folder), "v2");
  // "v0" passes the validator but sorts before the stored "v2", so this reaches the order rule.
  EXPECT_EQ(ErrorMessage<std::runtime_error>([&] { WriteTwoSlotDurableFile(FileIn(folder), "v0"); }),
            SlotIndexText(portable_index_message::kUpdateNotForward));
  // The validator's own message comes through without the index prefix, unlike the refusal above.
  EXPECT_EQ(ErrorMessage<std::runtime_error>([&] { WriteTwoSlotDurableFile(FileIn(folder), "x"); }),
            "not a value");
  // Both refused writes left the last accepted value in place and no next slot behind.
  EXPECT_EQ(folder.content(kPrimary), "v2");
  EXPECT_FALSE(folder.content(kNext));
  struct stat status {};
  ASSERT_EQ(::stat((folder / kPrimary).c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user.uid());
  // The mask removes the file type bits, leaving the permissions and special bits to compare with
  // 0600.
  EXPECT_EQ(status.st_mode & 07777, 0600U);
}

// What a read finds after a write of "v2" over "v1" stopped at each checkpoint.
struct CrashRow {
  std::int32_t checkpoint;
  std::optional<std::string> nextLeft;
  std::string readAfter;
};
// At 1 the next slot exists but is empty, so the read falls back to "v1". At 2 it holds all of
// "v2" and the read promotes it. At 3 it is gone and the primary already holds "v2". The new value
// therefore survives from the moment next is fully written.
const std::vector<CrashRow> kCrashRows = {
    {1, "", "v1"},
    {2, "v2", "v2"},
    {3, std::nullopt, "v2"},
};

// What the crashed write left, and that one read resolves it for good.
void ExpectResolved(const PortableSlotFolder& folder, const CrashRow& row) {
  // Must be checked before ReadOutcome, which promotes or deletes this slot.
  EXPECT_EQ(folder.content(kNext), row.nextLeft);
  EXPECT_EQ(ReadOutcome(folder), row.readAfter);
  // The read value now sits in the primary with next gone, so a later read has nothing left to
  // settle.
  EXPECT_EQ(folder.content(kPrimary), row.readAfter);
  EXPECT_FALSE(folder.content(kNext));
}

TEST(TwoSlotDurableFile, InjectedCrashAtEachCheckpoint) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  for (const CrashRow& row : kCrashRows) {
    SCOPED_TRACE(row.checkpoint);
    const PortableSlotFolder folder(user);
    // Written before the crash is installed, so only the second write is interrupted.
    WriteTwoSlotDurableFile(FileIn(folder), "v1");
    testing::CrashStoreWriteAt crash(row.checkpoint);
    EXPECT_EQ(ErrorMessage<std::runtime_error>([&] {
                // Scoped to the lambda, so the injector is removed while the exception unwinds and
                // the later read runs without it.
                const platform::ScopedTestSeam<WindowsPortableTransactionStoreFaultInjector> installed(crash);
                WriteTwoSlotDurableFile(FileIn(folder), "v2");
              }),
              "crash");
    ExpectResolved(folder, row);
  }
}

#if HOISTWARDEN_TEST_ROOTS
// Unlike the exception, SIGKILL runs no destructors or handlers, so cleanup code in the writer
// cannot tidy the slots before they are examined.
TEST(TwoSlotDurableFile, WriterKilledAtEachCheckpoint) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  for (const CrashRow& row : kCrashRows) {
    SCOPED_TRACE(row.checkpoint);
    const PortableSlotFolder folder(user);
    WriteTwoSlotDurableFile(FileIn(folder), "v1");
    // The hook is set in the child alone, so the parent's later read does not trigger it.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The hook receives the checkpoint as text, so row 2 is compared as "2".
      const std::string stopAt = std::to_string(row.checkpoint);
      testing::SetTestBuildHook(platform::TestBuildHookPoint::atPortableTwoSlotCheckpoint,
                                [stopAt](const std::string& reached) {
                                  if (reached == stopAt) {
                                    ::raise(SIGKILL);
                                  }
                                });
      // The child leaves through _exit on both paths, so it cannot carry on with the parent's
      // tests. Either exit code fails the signal check below.
      try {
        WriteTwoSlotDurableFile(FileIn(folder), "v2");
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    // Waiting first ensures the writer is dead, with its descriptors and locks released, before
    // the slots are read.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // A normal exit would mean that the write ended without being killed at the checkpoint, and
    // the row would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ExpectResolved(folder, row);
  }
}
#endif

}  // namespace
}  // namespace hoistwarden::recovery
