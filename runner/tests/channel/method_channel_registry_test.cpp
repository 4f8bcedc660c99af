/*
 * Checks how the channel registry routes calls and answers, and how ChannelValue maps behave. The
 * registry tests pass a reply callback to invoke and look at the MethodResult it receives: at
 * once, from another thread, or after handlers were replaced and removed. The last test covers the
 * order, lookup and equality of maps.
 */
#include "channel/method_channel_registry.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/channel_value_printer.h"
#include "support/condition_wait.h"

namespace glowmere::runner {
namespace {

using testing::kPatience;

TEST(MethodChannelRegistry, AChannelWithoutHandlerAnswersNotImplementedAtOnce) {
  MethodChannelRegistry registry;
  std::optional<MethodResult> answer;
  // The callback writes to a local that is read right after invoke returns, so the answer must
  // come during the call itself.
  registry.invoke("verna_lift", {"getCurrentVersion", {}},
                  [&](MethodResult result) { answer = std::move(result); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(std::holds_alternative<NotImplemented>(*answer));
}

TEST(MethodChannelRegistry, AHandlerMayAnswerFromAnotherThread) {
  MethodChannelRegistry registry;
  std::thread worker;
  registry.setHandler("verna_lift", [&](const MethodCall& call, MethodReply reply) {
    // The handler returns while the worker may still be running, so the thread takes its own copy
    // of the call and takes over the reply.
    worker =
        std::thread([call, reply = std::move(reply)] { reply(ChannelValue(call.method + " answered")); });
  });
  std::promise<MethodResult> answer;
  registry.invoke("verna_lift", {"installUpdate", {}},
                  [&](MethodResult result) { answer.set_value(std::move(result)); });
  // Taking the future after the call is sound even if the worker has already answered, since the
  // promise keeps the value.
  std::future<MethodResult> future = answer.get_future();
  ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
  // A std::thread must be joined before it is destroyed, or the program is terminated. The join
  // also ends the worker's use of the locals its reply refers to.
  worker.join();
  EXPECT_EQ(std::get<ChannelValue>(future.get()), ChannelValue("installUpdate answered"));
}

TEST(MethodChannelRegistry, CallsReachTheHandlerOfTheirChannelUntilItIsRemoved) {
  MethodChannelRegistry registry;
  registry.setHandler("verna_lift",
                      [](const MethodCall&, MethodReply reply) { reply(ChannelValue("first")); });
  registry.setHandler("other", [](const MethodCall&, MethodReply reply) { reply(ChannelValue("other")); });
  // A second handler for the same channel replaces the first, so "first" must not appear among the
  // answers.
  registry.setHandler("verna_lift",
                      [](const MethodCall&, MethodReply reply) { reply(ChannelValue("second")); });
  std::vector<MethodResult> answers;
  const auto record = [&](MethodResult result) { answers.push_back(std::move(result)); };
  // The same call is made before and after the removal, and the call to "other" shows that
  // removing one handler leaves the other channel alone.
  registry.invoke("verna_lift", {"m", {}}, record);
  registry.removeHandler("verna_lift");
  registry.invoke("verna_lift", {"m", {}}, record);
  registry.invoke("other", {"m", {}}, record);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(answers.size(), 3U);
  EXPECT_EQ(std::get<ChannelValue>(answers[0]), ChannelValue("second"));
  EXPECT_TRUE(std::holds_alternative<NotImplemented>(answers[1]));
  EXPECT_EQ(std::get<ChannelValue>(answers[2]), ChannelValue("other"));
}

TEST(ChannelValue, AMapKeepsTheOrderItsEntriesWereWrittenIn) {
  const ChannelValue map =
      ChannelValue::Map{{"zeta", 1}, {"alpha", ChannelValue()}, {"mid", ChannelValue::List{true, "x"}}};
  const ChannelValue::Map& entries = *map.asMap();
  EXPECT_EQ(entries[0].first, "zeta");
  EXPECT_EQ(entries[1].first, "alpha");
  // A present entry holding null is told apart from an absent one: find gives a pointer to a null
  // value here, and a null pointer for "absent".
  EXPECT_TRUE(map.find("alpha")->isNull());
  EXPECT_EQ(*map.find("zeta")->asInteger(), 1);
  EXPECT_EQ(map.find("absent"), nullptr);
  // Looking up a key in a value that is not a map finds nothing, even when its text equals the
  // key.
  EXPECT_EQ(ChannelValue("zeta").find("zeta"), nullptr);
  // The same entries in another order make an unequal map, so order is part of the value.
  EXPECT_NE(map, (ChannelValue::Map{
                     {"alpha", ChannelValue()}, {"zeta", 1}, {"mid", ChannelValue::List{true, "x"}}}));
}

}  // namespace
}  // namespace glowmere::runner
