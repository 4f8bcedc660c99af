/*
 * Checks that the process behind a connected abstract socket can be opened as a pidfd, and that a
 * listener which has exited is reported as gone. A PipeCaller process listens on a name with a
 * random nonce; the test connects, reads the recorded peer credentials and hands them to
 * OpenSocketPeerProcess once per route. Start identities, not process ids alone, show whether the
 * right process was opened.
 */
#include "platform/socket_peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pipe_caller.h"
#include "platform/abstract_socket.h"
#include "platform/process_start_identity.h"

namespace hoistwarden::platform {
namespace {

using testing::AcceptOne;
using testing::PipeCaller;

constexpr PeerPidfdRoute kRoutes[] = {PeerPidfdRoute::socketOption, PeerPidfdRoute::processId,
                                      PeerPidfdRoute::automatic};

const char* RouteName(PeerPidfdRoute route) {
  switch (route) {
    case PeerPidfdRoute::socketOption:
      return "SO_PEERPIDFD";
    case PeerPidfdRoute::processId:
      return "pidfd_open of the recorded id";
    case PeerPidfdRoute::automatic:
      return "automatic";
  }
  return "?";
}

// Holds the connection until the test lets the caller go.
std::string AcceptAndWait(int listener, const PipeCaller::Control& control) {
  const int connection = AcceptOne(listener, control);
  control.awaitSignal();
  ::close(connection);
  return {};
}

TEST(SocketPeer, EveryRouteOpensTheListeningProcessItself) {
  const std::string name = "verna-lift-" + testing::RandomPipeNonce();
  PipeCaller caller(name, AcceptAndWait);
  OwnedHandle socket;
  ASSERT_EQ(ConnectAbstractStreamSocket(name, socket), 0);
  SocketPeerCredentials peer;
  ASSERT_EQ(ReadSocketPeerCredentials(socket.get(), peer), 0);
  EXPECT_EQ(peer.processId, caller.pid());
  EXPECT_EQ(peer.uid, ::geteuid());
  EXPECT_EQ(peer.gid, ::getegid());

  std::int64_t expected = 0;
  // The caller is still held in awaitSignal here, so its start identity can be read and compared
  // with that of each pidfd.
  ASSERT_EQ(ReadProcessStartIdentity(caller.pid(), expected), 0);
  for (const PeerPidfdRoute route : kRoutes) {
    SCOPED_TRACE(RouteName(route));
    OwnedHandle pidfd;
    ASSERT_EQ(OpenSocketPeerProcess(socket.get(), peer, pidfd, route), 0);
    std::int64_t identity = 0;
    ASSERT_EQ(ReadPidfdStartIdentity(pidfd.get(), identity), 0);
    EXPECT_EQ(identity, expected);
  }
  // AcceptAndWait returns only after this signal, so it has to come before finish collects the
  // returned string.
  caller.signal();
  EXPECT_EQ(caller.finish(), "");
}

TEST(SocketPeer, NoRouteOpensAListenerThatExitedWhileItsSocketLivesOn) {
  const std::string name = "verna-lift-" + testing::RandomPipeNonce();
  // The listener hands its socket to a process of its own and exits; that process serves the
  // connection until the test closes its end.
  PipeCaller caller(name, [](int listener, const PipeCaller::Control&) -> std::string {
    testing::HandOverToKeeper(listener, -1);
    return {};
  });
  const pid_t listenerId = caller.pid();
  EXPECT_EQ(caller.finish(), "");

  OwnedHandle socket;
  // Connecting still works because the process that took over holds the listening socket open.
  ASSERT_EQ(ConnectAbstractStreamSocket(name, socket), 0);
  SocketPeerCredentials peer;
  ASSERT_EQ(ReadSocketPeerCredentials(socket.get(), peer), 0);
  EXPECT_EQ(peer.processId, listenerId) << "the record names the process that listened";
  for (const PeerPidfdRoute route : kRoutes) {
    SCOPED_TRACE(RouteName(route));
    OwnedHandle pidfd;
    // The recorded process is gone, so all routes must agree on ESRCH and leave the handle empty.
    // Opening the process that now serves the connection would be the wrong answer.
    EXPECT_EQ(OpenSocketPeerProcess(socket.get(), peer, pidfd, route), ESRCH);
    EXPECT_FALSE(pidfd.valid());
  }
}

TEST(SocketPeer, ConnectingToANameNobodyListensOnIsRefused) {
  OwnedHandle socket;
  EXPECT_EQ(ConnectAbstractStreamSocket("verna-lift-" + testing::RandomPipeNonce(), socket), ECONNREFUSED);
  EXPECT_FALSE(socket.valid());
  // An abstract name shares the 108 bytes of sun_path with its leading null byte, so 107
  // characters are the most that fit and 108 are one too many.
  EXPECT_EQ(ConnectAbstractStreamSocket(std::string(108, 'x'), socket), ENAMETOOLONG);
}

}  // namespace
}  // namespace hoistwarden::platform
