#include "platform/named_event.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "platform/sddl.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::platform {
namespace {

constexpr const char* kEventName =
    "Global\\VernaLift-RecoveryReady-0123456789abcdef-3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b-"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// A namespace directory of the test: a scratch folder that others may search (the path of a protected
// event is far longer than a socket address holds, which the event's own file name keeps out of it).
class EventNamespace {
 public:
  EventNamespace() {
    ::chmod(folder_.path().c_str(), 0755);
    directory_.resetTo(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  int get() const { return directory_.get(); }
  std::filesystem::path file(const char* name) const { return folder_.path() / NamedEventFileName(name); }

 private:
  testing::ScratchDirectory folder_;
  OwnedHandle directory_;
};

// Sets the event from a child that dropped to `user`. Changing the uid made the child undumpable, which
// closes its own /proc/self/fd to it; a program the user starts is dumpable again.
std::string SetAsUser(const testing::ThrowawayUser& user, const EventNamespace& space) {
  return user.run([&] {
    ::prctl(PR_SET_DUMPABLE, 1);
    return std::to_string(SetNamedEvent(space.get(), kEventName));
  });
}

bool IsSet(NamedEvent& event, int milliseconds) {
  bool set = false;
  EXPECT_EQ(event.wait(milliseconds, set), 0);
  return set;
}

TEST(NamedEvent, NamesItsFileByTheDigestOfTheName) {
  EXPECT_EQ(NamedEventFileName("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.event");
}

TEST(NamedEvent, IsCreateOnlyAndRemovesItsFileWhenClosed) {
  const EventNamespace space;
  {
    NamedEvent first;
    ASSERT_EQ(NamedEvent::create(space.get(), kEventName, {0}, first), 0);
    EXPECT_TRUE(std::filesystem::is_socket(space.file(kEventName)));
    struct stat status {};
    ASSERT_EQ(::stat(space.file(kEventName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    NamedEvent second;
    EXPECT_EQ(NamedEvent::create(space.get(), kEventName, {0}, second), EADDRINUSE);
    EXPECT_FALSE(IsSet(first, 0));
  }
  EXPECT_FALSE(std::filesystem::exists(space.file(kEventName)));
}

TEST(NamedEvent, IsSetByAnAllowedPeerInAnotherProcessAndStaysSet) {
  const EventNamespace space;
  NamedEvent event;
  ASSERT_EQ(NamedEvent::create(space.get(), kEventName, {::geteuid()}, event), 0);
  EXPECT_EQ(testing::RunInChild([] { return true; },
                                [&] { return std::to_string(SetNamedEvent(space.get(), kEventName)); }),
            "0");
  EXPECT_TRUE(IsSet(event, 60000));
  EXPECT_TRUE(IsSet(event, 0));
}

TEST(NamedEvent, IgnoresASetterWhoseUidTheEventDoesNotAllow) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const EventNamespace space;
  NamedEvent event;
  ASSERT_EQ(NamedEvent::create(space.get(), kEventName, {0}, event), 0);
  // The socket file is the creator's alone: the user cannot even connect.
  EXPECT_EQ(SetAsUser(user, space), std::to_string(EACCES));
  // Made reachable, a connection of the user is taken and closed unheard.
  ASSERT_EQ(::chmod(space.file(kEventName).c_str(), 0666), 0);
  EXPECT_EQ(SetAsUser(user, space), "0");
  EXPECT_FALSE(IsSet(event, 200));
  EXPECT_EQ(SetNamedEvent(space.get(), kEventName), 0);
  EXPECT_TRUE(IsSet(event, 60000));
}

TEST(NamedEvent, IsAbsentWhenNoneExistsOrItsCreatorDied) {
  const EventNamespace space;
  EXPECT_EQ(SetNamedEvent(space.get(), kEventName), ENOENT);
  // A creator killed without closing leaves its file; setting finds nobody listening, and the name stays
  // taken (a fresh nonce in every name keeps a later creator from meeting it).
  testing::ScriptedChild creator([&](const testing::ScriptedChild::Control& control) -> std::string {
    NamedEvent event;
    if (NamedEvent::create(space.get(), kEventName, {0}, event) != 0) {
      return "create failed";
    }
    control.announceReady();
    control.awaitSignal();
    return {};
  });
  ASSERT_TRUE(creator.awaitReady());
  ASSERT_EQ(::kill(creator.pid(), SIGKILL), 0);
  ASSERT_EQ(::waitpid(creator.pid(), nullptr, 0), creator.pid());
  EXPECT_TRUE(std::filesystem::is_socket(space.file(kEventName)));
  EXPECT_EQ(SetNamedEvent(space.get(), kEventName), ECONNREFUSED);
  NamedEvent later;
  EXPECT_EQ(NamedEvent::create(space.get(), kEventName, {0}, later), EADDRINUSE);
}

TEST(NamedEvent, LetsSetOnlyThePrincipalsWithWriteRights) {
  const struct {
    const char* sddl;
    std::vector<std::uint32_t> uids;
  } rows[] = {
      {"D:P(A;;GA;;;SY)(A;;GR;;;BA)", {0}},
      {"D:P(A;;GA;;;S-1-22-1-1234)(A;;GA;;;SY)", {1234, 0}},
      {"D:P(A;;GR;;;S-1-22-1-1234)(A;;GA;;;BU)(D;;GA;;;SY)", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sddl);
    EXPECT_EQ(EventSetterUids(*ParseSddl(row.sddl)), row.uids);
  }
}

}  // namespace
}  // namespace hoistwarden::platform
