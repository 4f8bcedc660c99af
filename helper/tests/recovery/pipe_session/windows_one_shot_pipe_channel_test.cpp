/*
 * Runs WindowsOneShotPipeChannel against a separate caller process over a real socket and matches
 * the message of the error each situation raises. Most tests go through `serve`, which opens a
 * pipe session and hands the test body the connected descriptor and the caller's pidfd; the body
 * builds a channel on them, while a script plays the other side. Script and body stay in step
 * through signals: an `awaitSignal` in the script holds the caller until the body calls
 * `caller.signal()`. That order decides whether a read meets data, a closed pipe or an ended
 * process.
 */
#include "recovery/pipe_session/windows_one_shot_pipe_channel.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "child_process.h"
#include "error_message.h"
#include "fakes/fake_clock.h"
#include "pipe_caller.h"
#include "platform/owned_handle.h"
#include "recovery/pipe_session/caller_pipe.h"
#include "recovery/pipe_session/one_shot_pipe_session.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"

namespace hoistwarden::recovery {
namespace {

using namespace std::chrono_literals;
using testing::AcceptOne;
using testing::ErrorMessage;
using testing::FrameBytes;
using testing::PipeCaller;

// 2^60 ms lies far beyond the present Unix time, yet leaves room below the 64-bit maximum for
// adding to it. It is used where a deadline must not be what ends the call.
constexpr std::int64_t kFarDeadline = std::int64_t{1} << 60;

// The channel takes deadlines as absolute Unix milliseconds, not durations. A negative offset
// gives a deadline that has already passed.
std::int64_t InMilliseconds(std::chrono::milliseconds from_now) {
  return platform::SystemClock().unixMilliseconds() + from_now.count();
}

// Makes misplaced data visible. 131 is odd, so the first term runs through 256 different byte
// values before repeating; the second adds one for each 4096-byte block. Index 0 gives 0, while
// index 4096 gives 0 + 1 = 1, so a dropped or swapped block changes the result even at a block
// boundary.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t index = 0; index < size; ++index) {
    bytes[index] = static_cast<char>(index * 131 + index / 4096);
  }
  return bytes;
}

// Bytes waiting to be read on `socket`.
int Waiting(int socket) {
  // Starts at -1 so that a failed ioctl cannot pass for an empty socket, which reports 0.
  int count = -1;
  EXPECT_EQ(::ioctl(socket, FIONREAD, &count), 0);
  return count;
}

// The helper's side: a protected pipe session against a caller started with `script`; `body` gets the
// connected pipe and the caller's pidfd. Returns the caller's report once it ended (`finish` is called
// after `body`, so the caller ends when its script returns or its signal wait gives up).
class ChannelTest : public ::testing::Test {
 protected:
  using Body = std::function<void(int pipe, int callerProcess, PipeCaller& caller)>;

  // Derives the pipe name from a fresh nonce on each call, so consecutive runs do not meet on one
  // name. The body runs inside the session's callback, and the session must end as completed, so a
  // body has to catch the channel errors it provokes, as the tests do with ErrorMessage.
  std::string serve(const PipeCaller::Script& script, const Body& body) {
    const std::string nonce = testing::RandomPipeNonce();
    const std::string name = DerivePipeNameFromNonce(nonce);
    // The caller is the listening side and the body refers to it, so it is created before the
    // session and outlives it.
    PipeCaller caller(name, script);
    EXPECT_EQ(
        RunProtectedPipeSession(
            name, nonce, 10000ms, [&](int pipe, std::int64_t, int process) { body(pipe, process, caller); },
            platform::SystemClock()),
        kPipeSessionCompleted);
    return caller.finish();
  }
};

// Sends `bytes` once connected, then stays until the test lets it go.
PipeCaller::Script Sending(std::string bytes) {
  // Captures the bytes by value because the script runs after `Sending` has returned and its
  // parameter is gone.
  return [bytes](int listener, const PipeCaller::Control& control) {
    const int connection = AcceptOne(listener, control);
    const bool sent = testing::SendAll(connection, bytes);
    // Holding the connection open keeps end of stream and process exit out of the test until the
    // body has seen what it needs.
    control.awaitSignal();
    ::close(connection);
    return std::string(sent ? "sent" : "send failed");
  };
}

// FrameBytes takes the announced length apart from the payload, so a row can announce a length its
// bytes do not match. In the refused rows 4 header bytes and 8 more are sent; 8 still waiting
// shows that only the header was taken. In the "one byte" row the 4 bytes of "rest" must remain,
// so a read does not run past its own frame.
TEST_F(ChannelTest, AFrameIsReadWholeAndALengthOutOfBoundsIsRefusedBeforeItsPayload) {
  const std::string largest = Pattern(kMaximumOneShotFrameBytes);
  const struct {
    const char* name;
    std::string sent;
    std::string read;  // empty: refused
    int leftWaiting;
  } rows[] = {
      {"length 0", FrameBytes(0, "8 bytes!"), "", 8},
      {"one byte more than 1 MiB",
       FrameBytes(static_cast<std::uint32_t>(kMaximumOneShotFrameBytes + 1), "8 bytes!"), "", 8},
      {"the largest length field", FrameBytes(0xFFFFFFFF, "8 bytes!"), "", 8},
      {"one byte", FrameBytes(1, "x") + "rest", "x", 4},
      {"exactly 1 MiB", FrameBytes(static_cast<std::uint32_t>(kMaximumOneShotFrameBytes), largest), largest,
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(serve(Sending(row.sent),
                    [&](int pipe, int process, PipeCaller& caller) {
                      WindowsOneShotPipeChannel channel(pipe, process, InMilliseconds(10s),
                                                        platform::SystemClock());
                      std::string payload;
                      const std::string error =
                          ErrorMessage<WindowsOneShotTransportError>([&] { payload = channel.readFrame(); });
                      if (row.read.empty()) {
                        EXPECT_EQ(error, core::one_shot_transport_message::kInvalidFrameLength);
                      } else {
                        EXPECT_EQ(error, testing::kNoError);
                        // Compares inside EXPECT_TRUE so that a mismatch prints the size instead
                        // of up to 1 MiB of bytes.
                        EXPECT_TRUE(payload == row.read) << "payload of " << payload.size() << " bytes";
                      }
                      EXPECT_EQ(Waiting(pipe), row.leftWaiting) << "the payload stays unread";
                      // Releases the caller only after the waiting bytes were counted.
                      caller.signal();
                    }),
              "sent");
  }
}

// The caller reports each byte it got until end of stream, which comes when the helper's side
// closes after the body. A report equal to the single "ready" frame therefore proves that the two
// refused writes put nothing on the pipe, not even a header. No signal is needed.
TEST_F(ChannelTest, APayloadOutOfBoundsIsNotWrittenAndTheChannelStaysUsable) {
  const auto receiveAll = [](int listener, const PipeCaller::Control& control) {
    const int connection = AcceptOne(listener, control);
    std::string received = testing::ReceiveToEnd(connection);
    ::close(connection);
    return received;
  };
  EXPECT_EQ(serve(receiveAll,
                  [](int pipe, int process, PipeCaller&) {
                    // Deadline 0 is long past, and the last write still succeeds: the channel's
                    // default deadline does not govern writes.
                    WindowsOneShotPipeChannel channel(pipe, process, 0, platform::SystemClock());
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.writeFrame(""); }),
                              core::one_shot_transport_message::kInvalidFrameLength);
                    const std::string tooLong(kMaximumOneShotFrameBytes + 1, 'x');
                    EXPECT_EQ(
                        ErrorMessage<WindowsOneShotTransportError>([&] { channel.writeFrame(tooLong); }),
                        core::one_shot_transport_message::kInvalidFrameLength);
                    channel.writeFrame("ready");
                  }),
            FrameBytes(5, "ready"));
}

// The size is 2^32 + 1 = 4294967297, which cut to 32 bits would become 1 and look like a valid
// length. The message differs from the one for a payload just over the frame maximum, so the
// length-field check has to come before that one.
TEST_F(ChannelTest, APayloadBeyondTheLengthFieldIsTooLarge) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const platform::OwnedHandle ours(pair[0]);
  const platform::OwnedHandle theirs(pair[1]);
  // This process stands in for the caller. It is running throughout, so a caller's exit cannot be
  // the cause of the error.
  const platform::OwnedHandle self(testing::OpenPidfd(::getpid()));
  // Address space only: no page of it is touched.
  const std::size_t size = (std::size_t{1} << 32) + 1;
  // Reserves more than 4 GiB without asking the kernel to set swap space aside for it.
  void* const reserved = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  WindowsOneShotPipeChannel channel(ours.get(), self.get(), kFarDeadline, platform::SystemClock());
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { channel.writeFrame(std::string_view(static_cast<const char*>(reserved), size)); }),
            core::one_shot_transport_message::kFrameTooLarge);
  ::munmap(reserved, size);
  // The refusal must come before a header is written, so the other end has nothing to read.
  EXPECT_EQ(Waiting(theirs.get()), 0);
}

// Each case pairs -1 with an open descriptor, so only the missing one can be the reason. The
// constructor itself throws, before a read or write is tried.
TEST_F(ChannelTest, ClosedOrMissingHandlesAreRefused) {
  const platform::OwnedHandle self(testing::OpenPidfd(::getpid()));
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { WindowsOneShotPipeChannel(-1, self.get(), 0, platform::SystemClock()); }),
            core::one_shot_transport_message::kInvalidHandles);
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { WindowsOneShotPipeChannel(self.get(), -1, 0, platform::SystemClock()); }),
            core::one_shot_transport_message::kInvalidHandles);
}

TEST_F(ChannelTest, WhatACallerSentBeforeItExitedIsReadThenItsExitEndsTheNextRead) {
  EXPECT_EQ(serve(Sending(FrameBytes(5, "hello")),
                  [](int pipe, int process, PipeCaller& caller) {
                    // Letting the caller end before the channel exists makes both facts true at
                    // the first read: a frame is waiting and the process has exited. The read must
                    // prefer the frame, and only the next one may report the exit.
                    caller.signal();
                    // `serve` calls finish() again afterwards and expects the same report.
                    EXPECT_EQ(caller.finish(), "sent");
                    WindowsOneShotPipeChannel channel(pipe, process, InMilliseconds(10s),
                                                      platform::SystemClock());
                    EXPECT_EQ(channel.readFrame(), "hello");
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(); }),
                              core::one_shot_transport_message::kCallerExited);
                  }),
            "sent");
}

TEST_F(ChannelTest, ACallerThatExitsWhileTheHelperWaitsEndsTheRead) {
  // The caller leaves its end of the pipe with a process of its own, so its exit is seen through its
  // pidfd alone; that process ends once the helper closed its end.
  const auto handOverThenExit = [](int listener, const PipeCaller::Control& control) {
    const int connection = AcceptOne(listener, control);
    testing::HandOverToKeeper(listener, connection);
    ::close(connection);
    control.awaitSignal();
    return std::string("exited");
  };
  EXPECT_EQ(serve(handOverThenExit,
                  [](int pipe, int process, PipeCaller& caller) {
                    WindowsOneShotPipeChannel channel(pipe, process, InMilliseconds(10s),
                                                      platform::SystemClock());
                    // Released just before the read, so the exit may come shortly before or during
                    // the wait. Nothing was sent and the pipe stays open, which leaves the pidfd
                    // as the only thing that can end the read before its 10 s deadline.
                    caller.signal();
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(); }),
                              core::one_shot_transport_message::kCallerExited);
                  }),
            "exited");
}

// End of stream from a caller that is still running has its own message, wherever the frame breaks
// off: before the header, after 2 of its 4 bytes, or after 3 of 10 payload bytes.
TEST_F(ChannelTest, ACallerThatClosesThePipeButLivesMakesNoProgress) {
  const struct {
    const char* name;
    std::string sent;
  } rows[] = {
      {"nothing sent", ""},
      {"half a header", std::string("\0\0", 2)},
      {"part of a payload", FrameBytes(10, "abc")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto sendThenClose = [&row](int listener, const PipeCaller::Control& control) {
      const int connection = AcceptOne(listener, control);
      testing::SendAll(connection, row.sent);
      ::close(connection);
      // The caller has to stay alive after closing, or the read could report its exit instead.
      control.awaitSignal();
      return std::string("closed");
    };
    EXPECT_EQ(serve(sendThenClose,
                    [](int pipe, int process, PipeCaller& caller) {
                      WindowsOneShotPipeChannel channel(pipe, process, InMilliseconds(10s),
                                                        platform::SystemClock());
                      EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(); }),
                                core::one_shot_transport_message::kInvalidProgress);
                      caller.signal();
                    }),
              "closed");
  }
}

// On Linux, closing a Unix stream socket that still holds unread data gives the peer a connection
// reset rather than end of stream. The read therefore fails instead of reporting missing progress.
TEST_F(ChannelTest, ACallerThatClosesWithAFrameUnreadFailsTheNextRead) {
  const auto closeUnread = [](int listener, const PipeCaller::Control& control) {
    const int connection = AcceptOne(listener, control);
    control.awaitSignal();
    ::close(connection);
    control.awaitSignal();
    return std::string("closed");
  };
  EXPECT_EQ(serve(closeUnread,
                  [](int pipe, int process, PipeCaller& caller) {
                    WindowsOneShotPipeChannel channel(pipe, process, InMilliseconds(10s),
                                                      platform::SystemClock());
                    channel.writeFrame("never read");
                    // The first signal follows the write, so the frame is already queued when the
                    // caller closes. The second, after the read, is what lets the process end.
                    caller.signal();
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(); }),
                              core::one_shot_transport_message::kReadFailed);
                    caller.signal();
                  }),
            "closed");
}

// Separates two outcomes: a deadline already past when the read starts is "expired", while one
// that runs out during the wait is "timed out".
TEST_F(ChannelTest, ReadsEndAtTheirDeadline) {
  EXPECT_EQ(serve(Sending(""),
                  [](int pipe, int process, PipeCaller& caller) {
                    const std::int64_t past = InMilliseconds(-1ms);
                    WindowsOneShotPipeChannel channel(pipe, process, past, platform::SystemClock());
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(); }),
                              core::one_shot_transport_message::kDeadlineExpired)
                        << "the default deadline";
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { channel.readFrame(past); }),
                              core::one_shot_transport_message::kDeadlineExpired);
                    // A deadline passed to readFrame replaces the channel's own, so this read
                    // waits its 100 ms although the default is past.
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                                  [&] { channel.readFrame(InMilliseconds(100ms)); }),
                              core::one_shot_transport_message::kTimedOut);
                    caller.signal();
                  }),
            "sent");
}

TEST_F(ChannelTest, AWriteThePeerNeverTakesTimesOut30SecondsAfterItBegan) {
  // Each reading of the clock moves it on by `tick`: the write's deadline is its first reading plus
  // 30000 ms, and the wait for room is computed at the second, when 30000 ms - tick are left.
  const struct {
    const char* name;
    std::chrono::milliseconds tick;
    std::string_view message;
  } rows[] = {
      {"50 ms left at the wait", 29950ms, core::one_shot_transport_message::kTimedOut},
      {"nothing left at the wait", 30000ms, core::one_shot_transport_message::kDeadlineExpired},
  };
  // The payload has to be larger than the socket takes unread. A small one would be buffered whole
  // and the write would succeed without waiting.
  const std::string largest = Pattern(kMaximumOneShotFrameBytes);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(serve(Sending(""),
                    [&](int pipe, int process, PipeCaller& caller) {
                      // With a tick of 29950 ms, 30000 - 29950 = 50 ms remain, so the wait really
                      // happens and times out. With 30000 ms nothing remains and the write is
                      // given up before waiting.
                      const testing::FakeClock clock(row.tick);
                      // A default deadline long gone does not apply to writes.
                      WindowsOneShotPipeChannel channel(pipe, process, 0, clock);
                      EXPECT_EQ(
                          ErrorMessage<WindowsOneShotTransportError>([&] { channel.writeFrame(largest); }),
                          row.message);
                      caller.signal();
                    }),
              "sent");
  }
}

TEST_F(ChannelTest, APeerThatClosesDuringAWriteFailsItWithoutEndingTheHelper) {
  const auto readHeaderThenClose = [](int listener, const PipeCaller::Control& control) {
    const int connection = AcceptOne(listener, control);
    char header[4];
    // MSG_WAITALL makes one recv wait for all four header bytes. Having them shows that the
    // helper's write has begun, so the close falls within it.
    const bool read = ::recv(connection, header, sizeof header, MSG_WAITALL) == 4;
    ::close(connection);
    control.awaitSignal();
    return std::string(read ? "closed" : "header not read");
  };
  // SIGPIPE with its default action would end this process: the write must not raise it.
  ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
  EXPECT_EQ(serve(readHeaderThenClose,
                  [](int pipe, int process, PipeCaller& caller) {
                    WindowsOneShotPipeChannel channel(pipe, process, kFarDeadline, platform::SystemClock());
                    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                                  [&] { channel.writeFrame(Pattern(kMaximumOneShotFrameBytes)); }),
                              core::one_shot_transport_message::kWriteFailed);
                    // Sent after the write has failed, so the caller is still running when its
                    // closed socket is noticed.
                    caller.signal();
                  }),
            "closed");
}

}  // namespace
}  // namespace hoistwarden::recovery
