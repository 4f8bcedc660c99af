/*
 * Loads the library, registers recordPost as its posting function and checks what the exported
 * calls send back. Asynchronous replies arrive on another thread and collect in posted, so tests
 * wait on postedSignal and read under postedMutex. The fixture does not unload the library, so
 * engine state carries over from one test to the next.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "exported.h"
#include "lumen_wire.h"

namespace {

// The replies the stand-in posted, as (port, action, integer payload).
struct Posted {
  std::int64_t port;
  std::int64_t action;
  std::int64_t value;
};

std::mutex postedMutex;
std::condition_variable postedSignal;
std::vector<Posted> posted;
bool portOpen = true;

// An object of another kind gives -999, a value no test expects, instead of reading the wrong
// union member.
std::int64_t integerOf(const lumen_cobject* object) {
  return object->kind == LUMEN_COBJECT_INT64 ? object->value.as_int64 : -999;
}

// Stands in for the application's posting function: reads the reply before returning, as the
// message stays the engine's.
bool recordPost(std::int64_t port, lumen_cobject* message) {
  // The shape is checked before the two elements are read, so a malformed message is refused and
  // its test times out waiting.
  std::lock_guard lock(postedMutex);
  if (!portOpen || message->kind != LUMEN_COBJECT_ARRAY || message->value.as_array.length != 2) {
    return false;
  }
  posted.push_back(
      {port, integerOf(message->value.as_array.values[0]), integerOf(message->value.as_array.values[1])});
  postedSignal.notify_all();
  return true;
}

class StandInRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(LUMEN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    EXPORTED(library_, store_qxh_post_cobject)(&recordPost);
    std::lock_guard lock(postedMutex);
    // The list is global and would otherwise still hold the replies of the previous test.
    posted.clear();
    portOpen = true;
  }

  void echo(std::int64_t port, std::int64_t value) {
    EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__testing__echo)(port, value);
  }

  bool waitForPosts(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::unique_lock lock(postedMutex);
    // The condition is tested before sleeping too, so a reply that arrived before this call is not
    // missed.
    return postedSignal.wait_for(lock, patience, [count] { return posted.size() >= count; });
  }

  void* library_ = nullptr;
};

TEST_F(StandInRuntime, AnswersAnAsynchronousCallFromAWorkerThread) {
  echo(41, 7);
  ASSERT_TRUE(waitForPosts(1));
  // waitForPosts released the mutex on return, so it is taken again for reading.
  std::lock_guard lock(postedMutex);
  EXPECT_EQ(posted[0].port, 41);
  EXPECT_EQ(posted[0].action, 0);
  EXPECT_EQ(posted[0].value, 7);
}

TEST_F(StandInRuntime, ReturnsSynchronousRepliesThatTheCallerFrees) {
  auto* reply = EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__testing__echo_sync)(5);
  ASSERT_EQ(reply->kind, LUMEN_COBJECT_ARRAY);
  ASSERT_EQ(reply->value.as_array.length, 2);
  EXPECT_EQ(integerOf(reply->value.as_array.values[0]), 0);
  EXPECT_EQ(integerOf(reply->value.as_array.values[1]), 5);
  // The reply was allocated inside the library, so it goes back to the library's own function to
  // be freed.
  EXPORTED(library_, qxb_free_wire_sync_lumen2qxh_dco)(reply);
}

TEST_F(StandInRuntime, TakesTheInterfaceTableOfItsOwnMajorVersionOnly) {
  auto* initApi = EXPORTED(library_, qxb_init_qxb_qxh_api_dl);
  lumen_qxh_api current{LUMEN_QXH_API_MAJOR, LUMEN_QXH_API_MINOR};
  lumen_qxh_api other{LUMEN_QXH_API_MAJOR + 1, 0};
  EXPECT_EQ(initApi(&current), 0);
  EXPECT_EQ(initApi(&other), -1);
}

// Last in this file: the shutdown holds for the rest of the process.
TEST_F(StandInRuntime, PostsNothingAfterTheShutdownCallbackRan) {
  // One answered call first shows that posting works, so the silence later can be put down to the
  // shutdown.
  echo(1, 1);
  ASSERT_TRUE(waitForPosts(1));
  lumen_shutdown_callback shutdown = EXPORTED(library_, qxb_create_shutdown_callback)();
  ASSERT_NE(shutdown, nullptr);
  shutdown(nullptr);
  echo(2, 2);
  echo(3, 3);
  // The first reply is still in the list, so a count of two would mean that a later echo was
  // answered. A passing run waits the full 300 ms.
  EXPECT_FALSE(waitForPosts(2, std::chrono::milliseconds(300)));
}

}  // namespace
