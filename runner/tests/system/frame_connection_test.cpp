/*
 * Exercises FrameConnection over a Unix stream socket pair, where a frame is a four-byte length,
 * most significant byte first, followed by that many payload bytes. The fixture supplies both ends
 * and a pidfd for the peer process; a test moves an end into a connection, or sends raw bytes from
 * the far end to produce input that a well-formed frame would not contain. Refusals are captured
 * and compared by error code, while a peer that has ended or closed shows up as an empty optional
 * or a false return.
 */
#include "system/frame_connection.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "channel/verna_lift_error_code.h"
#include "support/condition_wait.h"
#include "support/platform_failure_capture.h"
#include "system/started_process.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;
using testing::FailureOf;

// For example 70000, which is 0x00011170, becomes the bytes 00 01 11 70.
std::string Header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>((length >> 16) & 0xFF),
          static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
}

// Both ends of a connected pair; the peer process of each is a process that does not end.
class FramePair : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    near_.resetTo(ends[0]);
    far_.resetTo(ends[1]);
    // A pidfd turns readable when its process ends. The test's own process outlives the test, so a
    // connection given this one never sees its peer end.
    self_.resetTo(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U)));
  }

  void sendRaw(const std::string& bytes) const {
    // MSG_NOSIGNAL makes a send to a closed end return an error instead of raising SIGPIPE, and
    // comparing the count catches a partial send.
    ASSERT_EQ(::send(far_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Tests move near_ and far_ into connections, but only lend the descriptor of self_, which stays
  // owned here until the test is over.
  OwnedHandle near_;
  OwnedHandle far_;
  OwnedHandle self_;
};

TEST_F(FramePair, FramesOfOneByteToOneMebibyteTravelWhole) {
  FrameConnection writer(std::move(far_), self_.get());
  FrameConnection reader(std::move(near_), self_.get());
  for (const std::size_t length : {std::size_t{1}, std::size_t{70000}, kMaxFramePayloadBytes}) {
    SCOPED_TRACE(length);
    std::string payload(length, 'x');
    // A last byte unlike the others exposes a lost tail; at length 1 the payload is just "z".
    payload.back() = 'z';
    std::optional<std::string> received;
    // The writer needs the reader draining once a frame is larger than the socket's buffer.
    std::thread drain([&] { received = reader.readFrame(); });
    // This must not be an ASSERT: returning before the join would destroy a joinable thread and
    // terminate the whole program.
    EXPECT_TRUE(writer.writeFrame(payload));
    drain.join();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, payload);
  }
}

TEST_F(FramePair, ALengthOutOfBoundsIsRefusedBeforeAnyPayload) {
  for (const std::uint32_t length : {0U, static_cast<std::uint32_t>(kMaxFramePayloadBytes + 1)}) {
    SCOPED_TRACE(length);
    // The reader below takes near_ away, so each round needs a new pair; the first round merely
    // replaces the one the fixture made.
    SetUp();
    // Only the header is sent and the far end stays open, so a reader that waited for payload
    // before checking the length would hang here.
    sendRaw(Header(length));
    FrameConnection reader(std::move(near_), self_.get());
    const auto failure = FailureOf([&] { reader.readFrame(); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, verna_lift_error_code::kPipeFailed);
  }
}

TEST_F(FramePair, AnEmptyPayloadIsNeverWritten) {
  FrameConnection writer(std::move(far_), self_.get());
  const auto failure = FailureOf([&] { writer.writeFrame(""); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, verna_lift_error_code::kPipeFailed);
  char byte = 0;
  // The writer still holds its end open, so EAGAIN means that not even a header was sent; a closed
  // end would give 0 instead.
  EXPECT_EQ(::recv(near_.get(), &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(FramePair, WhatAnEndedPeerWroteIsStillReadThenNothingMore) {
  StartedProcess peer = StartedProcess::Start({"/bin/true"});
  // The peer must have ended before the first read, so that the buffered frame and the end of the
  // process compete. far_ stays open, so the second, empty read comes from the pidfd and not from
  // the socket closing.
  ASSERT_TRUE(testing::WaitUntil([&] { return peer.hasEnded(); }));
  sendRaw(Header(5) + "hello");
  FrameConnection reader(std::move(near_), peer.pidfd());
  EXPECT_EQ(reader.readFrame(), "hello");
  EXPECT_EQ(reader.readFrame(), std::nullopt);
  peer.waitForEnd();
}

TEST_F(FramePair, APeerThatClosesEndsTheReadAndRefusesWrites) {
  // The header promises ten bytes and three follow, so the cut frame counts as the end of the
  // stream, neither as a short payload nor as a failure.
  sendRaw(Header(10) + "cut");
  far_.reset();
  FrameConnection connection(std::move(near_), self_.get());
  EXPECT_EQ(connection.readFrame(), std::nullopt);
  EXPECT_FALSE(connection.writeFrame("late"));
}

TEST_F(FramePair, AReadWithADeadlineFailsWhenNothingComes) {
  FrameConnection reader(std::move(near_), self_.get());
  // The deadline has already been reached when the read begins, so the test needs no waiting.
  // Running out of time is a failure, unlike the empty optional for a peer that is gone.
  const auto failure = FailureOf([&] { reader.readFrame(std::chrono::steady_clock::now()); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, verna_lift_error_code::kPipeFailed);
}

}  // namespace
}  // namespace glowmere::runner
