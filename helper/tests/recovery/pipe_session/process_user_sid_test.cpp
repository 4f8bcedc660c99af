/*
 * Checks the SID text made from the effective user of a process, for the helper itself and for a
 * peer held by a pidfd. Real child processes cover the test's own user, another user and a peer
 * that has exited. A scratch folder in place of the proc tree supplies records that are missing,
 * empty or incomplete, where the helper and the peer must fail with messages of their own.
 */
#include "recovery/pipe_session/process_user_sid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "child_process.h"
#include "error_message.h"
#include "platform/owned_handle.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::OpenPidfd;
using testing::ParkedChild;

// Root takes the SID of the Windows LocalSystem account; any other id is appended to the prefix.
std::string ExpectedSidOf(uid_t uid) {
  return uid == 0 ? "S-1-5-18" : "S-1-22-1-" + std::to_string(uid);
}

TEST(ProcessUserSid, IsTheSidTextOfTheEffectiveUser) {
  // Uses geteuid() so that the test holds for root and for an ordinary user alike.
  EXPECT_EQ(GetCurrentProcessUserSid(), ExpectedSidOf(::geteuid()));
  ParkedChild sameUser;
  const platform::OwnedHandle pidfd(OpenPidfd(sameUser.pid()));
  EXPECT_EQ(GetProcessUserSid(pidfd.get()), ExpectedSidOf(::geteuid()));

  const testing::ThrowawayUser user;
  if (!user.made()) {
    // Leaves out only the part with another user; the checks above have already run.
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  ParkedChild other([&] {
    // The group goes first, because a process that has given up root may no longer change its
    // group ids. All three ids are set, so that no saved id keeps root.
    return ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
           ::setresuid(user.uid(), user.uid(), user.uid()) == 0;
  });
  const platform::OwnedHandle otherPidfd(OpenPidfd(other.pid()));
  EXPECT_EQ(GetProcessUserSid(otherPidfd.get()), "S-1-22-1-" + std::to_string(user.uid()));
  EXPECT_EQ(user.run([] { return GetCurrentProcessUserSid(); }), "S-1-22-1-" + std::to_string(user.uid()));
}

TEST(ProcessUserSid, EachFailedStepHasItsMessageForTheHelperAndForThePeer) {
  ParkedChild peer;
  const platform::OwnedHandle peerPidfd(OpenPidfd(peer.pid()));
  // The last two rows succeed, so they hold the SID in place of a message. The second number of a
  // Uid line is the effective id: "0 4242 0 0" must give "S-1-22-1-4242" and not the SID of root.
  const struct {
    const char* name;
    std::optional<std::string> status;  // nullopt: no record
    std::string_view ownMessage;
    std::string_view peerMessage;
  } rows[] = {
      {"no record", std::nullopt, core::named_pipe_message::kOwnTokenOpenFailed,
       core::named_pipe_message::kPeerTokenOpenFailed},
      {"empty record", "", core::named_pipe_message::kOwnTokenUserSizeFailed,
       core::named_pipe_message::kPeerTokenUserSizeFailed},
      {"no user in the record", "Name:\tx\nGid:\t0\t0\t0\t0\nGroups:\t\n",
       core::named_pipe_message::kOwnTokenUserFailed, core::named_pipe_message::kPeerTokenUserFailed},
      {"root", "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", "S-1-5-18", "S-1-5-18"},
      {"a user", "Uid:\t0\t4242\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", "S-1-22-1-4242", "S-1-22-1-4242"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const testing::ScratchDirectory proc;
    // The same record is written for both processes, so any difference in the result comes from
    // the function called.
    for (const pid_t process : {::getpid(), peer.pid()}) {
      std::filesystem::create_directories(proc.path() / std::to_string(process));
      // Without a status the folder of the process exists but has no record in it.
      if (row.status) {
        std::ofstream(proc.path() / std::to_string(process) / "status") << *row.status;
      }
    }
    const std::string root = proc.path().string();
    std::string own;
    std::string fromPeer;
    const std::string ownError =
        ErrorMessage<NamedPipeTransportError>([&] { own = GetCurrentProcessUserSid(root); });
    // The pidfd belongs to a live process, so a failure here comes from the record below `root`.
    const std::string peerError =
        ErrorMessage<NamedPipeTransportError>([&] { fromPeer = GetProcessUserSid(peerPidfd.get(), root); });
    // Compares the SID if nothing was raised and the message otherwise, so one column serves both
    // kinds of row.
    EXPECT_EQ(ownError == testing::kNoError ? own : ownError, row.ownMessage);
    EXPECT_EQ(peerError == testing::kNoError ? fromPeer : peerError, row.peerMessage);
  }
}

TEST(ProcessUserSid, APeerThatExitedHasNoUser) {
  ParkedChild peer;
  const platform::OwnedHandle pidfd(OpenPidfd(peer.pid()));
  // The pidfd stays open after the process has ended and never passes on to a new process with the
  // same id.
  peer.finish();
  EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] { GetProcessUserSid(pidfd.get()); }),
            core::named_pipe_message::kPeerTokenOpenFailed);
}

}  // namespace
}  // namespace hoistwarden::recovery
