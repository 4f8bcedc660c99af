/*
 * Checks how a JsonValue answers typed access, lookup by key, copying and moving. Access to the
 * wrong kind must throw JsonError with the message for the wanted kind, which ExpectJsonError
 * verifies. Values come from the MakeJson functions or from ParseJson, and the writer serves to
 * compare them and to label failing cases.
 */
#include "core/json_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"

namespace hoistwarden {
namespace {

// The action is passed as a callable so that it runs inside the try block; an argument evaluated
// by the caller would throw before the helper started.
void ExpectJsonError(const std::function<void()>& action, std::string_view message) {
  try {
    action();
    ADD_FAILURE() << "no JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST(JsonValue, TypedAccessRefusesEveryOtherKind) {
  const struct {
    const char* name;
    std::function<void(const JsonValue&)> access;
    JsonValueKind kind;
    std::string_view message;
  } accessors[] = {
      {"object", [](const JsonValue& v) { AsJsonObject(v); }, JsonValueKind::kObject,
       json_message::kExpectedObject},
      {"array", [](const JsonValue& v) { AsJsonArray(v); }, JsonValueKind::kArray,
       json_message::kExpectedArray},
      {"string", [](const JsonValue& v) { AsJsonString(v); }, JsonValueKind::kString,
       json_message::kExpectedString},
      {"integer", [](const JsonValue& v) { AsJsonInteger(v); }, JsonValueKind::kInteger,
       json_message::kExpectedInteger},
      {"bool", [](const JsonValue& v) { AsJsonBool(v); }, JsonValueKind::kBool, json_message::kExpectedBool},
  };
  const JsonValue values[] = {JsonValue(),        MakeJsonBool(false), MakeJsonInteger(0),
                              MakeJsonString(""), MakeJsonArray({}),   MakeJsonObject({})};
  // Five accessors meet six values, giving 30 pairs: 5 match and 25 must throw. Null has no
  // accessor of its own, so it is refused by every row.
  for (const auto& accessor : accessors) {
    for (const JsonValue& value : values) {
      SCOPED_TRACE(std::string(accessor.name) + " of " + SerializeCanonicalJson(value));
      if (value.kind() == accessor.kind) {
        EXPECT_NO_THROW(accessor.access(value));
      } else {
        ExpectJsonError([&] { accessor.access(value); }, accessor.message);
      }
    }
  }
}

TEST(JsonValue, KindsAreNumberedInTheirFixedOrder) {
  const JsonValue values[] = {JsonValue(),         MakeJsonBool(true), MakeJsonInteger(1),
                              MakeJsonString("s"), MakeJsonArray({}),  MakeJsonObject({})};
  // Pins null to 0, bool to 1, integer to 2, string to 3, array to 4 and object to 5, so
  // reordering the enumerators fails here.
  for (int number = 0; number < 6; ++number) {
    EXPECT_EQ(static_cast<int>(values[number].kind()), number);
  }
}

TEST(JsonValue, MembersAreFoundOrReportedMissingByKey) {
  const JsonValue record = ParseJson(R"({"a":1,"b":"two"})");
  EXPECT_EQ(AsJsonInteger(RequireJsonMember(record, "a")), 1);
  EXPECT_EQ(AsJsonString(*FindJsonMember(record, "b")), "two");
  // A missing key gives a null pointer here, while RequireJsonMember throws and names the key. A
  // value that is not an object makes both throw, so null can only mean that an object lacks the
  // key.
  EXPECT_EQ(FindJsonMember(record, "c"), nullptr);
  ExpectJsonError([&] { RequireJsonMember(record, "c"); },
                  std::string(json_message::kMissingKeyPrefix) + "c");
  const JsonValue list = ParseJson("[1]");
  ExpectJsonError([&] { RequireJsonMember(list, "a"); }, json_message::kExpectedObject);
  ExpectJsonError([&] { FindJsonMember(list, "a"); }, json_message::kExpectedObject);
}

TEST(JsonValue, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  JsonValue original = ParseJson(R"({"list":[1,2],"text":"abc"})");
  const JsonValue copy = original;
  JsonValue moved = std::move(original);
  EXPECT_EQ(SerializeCanonicalJson(copy), SerializeCanonicalJson(moved));
  // The moved-from value is still an object, only without members; had it turned to null,
  // AsJsonObject would throw.
  EXPECT_TRUE(AsJsonObject(original).empty());  // NOLINT(bugprone-use-after-move)

  JsonValue text = MakeJsonString("a long enough string to live outside the small-string buffer");
  const JsonValue taken = std::move(text);
  // The standard leaves a moved-from std::string in an unspecified state, so this emptiness has to
  // be checked for JsonValue itself.
  EXPECT_TRUE(AsJsonString(text).empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(AsJsonString(taken).empty());
}

}  // namespace
}  // namespace hoistwarden
