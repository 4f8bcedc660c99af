/*
 * Checks the payload decoders on values built in place, without calling an engine. Two small
 * decoders, one for a record and one for a tagged union, exercise the shared length, tag and
 * element checks alongside the ready-made primitive decoders. Malformed input must fail with an
 * exact message, and well-formed input must give an exact value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "bridge/dco_decode.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::text;

// A two-field record and a union of two variants, decoded the way module decoders are written.
struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

Size decodeSize(const WireValue& raw) {
  // Requires exactly two elements, which is what makes the two index reads below valid.
  const WireList& fields = expectRecord(raw, 2);
  return {dco_decode_u_32(fields[0]), dco_decode_u_32(fields[1])};
}

// Only the tag is needed up front; a variant asks for its own fields afterwards. So [1] gets past
// the tag and then fails for its radius with length 1 where 2 is needed.
QString decodeShape(const WireValue& raw) {
  const WireList& fields = expectList(raw);
  switch (unionTag(fields)) {
    case 0:
      return QStringLiteral("point");
    case 1:
      return QStringLiteral("circle %1").arg(dco_decode_f_64(elementAt(fields, 1)));
    default:
      failUnreachable();
  }
}

enum class DecodedBlend { kNormal, kAdd };

TEST(DcoDecode, MalformedPayloadsFailWithTheirMessageInsteadOfReadingOutOfRange) {
  testing::expectDecodingFailures({
      {"record of three for two fields",
       [] {
         decodeSize(list({integer(1), integer(2), integer(3)}));
       },
       messages::unexpectedArrLength(2, 3)},
      {"pair of one", [] { expectPair(list({integer(1)})); }, messages::expectedPair(1)},
      {"tag one past the last variant", [] { decodeShape(list({integer(2)})); }, messages::unreachable()},
      {"variant without its field", [] { decodeShape(list({integer(1)})); },
       messages::unexpectedArrLength(2, 1)},
      {"union without a tag", [] { decodeShape(list({})); }, messages::unexpectedArrLength(1, 0)},
      {"text for a number", [] { dco_decode_i_64(text("7")); }, messages::wrongKind("int", "String")},
      {"u32 out of range", [] { dco_decode_u_32(integer(-1)); }, messages::wrongKind("u32", "-1")},
      {"enum out of range", [] { decodeEnum<DecodedBlend>(integer(2), 2); }, messages::enumOutOfRange(2, 2)},
      {"list element of the wrong kind",
       [] {
         // The first element is valid, so the failure shows that later elements are checked as
         // well.
         dco_decode_list_String(list({text("a"), integer(1)}));
       },
       messages::wrongKind("String", "int")},
      {"map entry that is not a pair",
       [] { decodeMap(list({list({integer(1)})}), dco_decode_i_64, dco_decode_i_64); },
       messages::expectedPair(1)},
  });
}

TEST(DcoDecode, ReadsWellFormedPayloads) {
  const Size size = decodeSize(list({integer(800), integer(600)}));
  EXPECT_EQ(size.width, 800U);
  EXPECT_EQ(size.height, 600U);
  EXPECT_EQ(decodeShape(list({integer(1), WireValue{2.5}})), QStringLiteral("circle 2.5"));
  EXPECT_EQ(decodeEnum<DecodedBlend>(integer(1), 2), DecodedBlend::kAdd);
  // Unsigned 64-bit values cross as signed integers with the same bits, so -1 becomes the largest
  // value. The 32-bit decoder rejects -1 instead.
  EXPECT_EQ(dco_decode_u_64(integer(-1)), std::numeric_limits<std::uint64_t>::max());
  // A missing value and an empty text stay distinct: the first gives no string, the second an
  // empty one.
  EXPECT_EQ(dco_decode_opt_String(WireValue{}), std::nullopt);
  EXPECT_EQ(dco_decode_opt_String(text("")), QString());
  // Microseconds round down to milliseconds, not towards zero: -1500 is -1.5 ms and becomes -2.
  // The positive case below drops its last 456 microseconds.
  EXPECT_EQ(dco_decode_Chrono_Utc(integer(-1500)), QDateTime::fromMSecsSinceEpoch(-2, Qt::UTC));
  EXPECT_EQ(dco_decode_Chrono_Utc(integer(1'700'000'000'123'456)).toMSecsSinceEpoch(), 1'700'000'000'123);
  EXPECT_EQ(dco_decode_list_prim_i_32_strict(WireValue{TypedList{std::vector<std::int32_t>{1, -2}}}),
            (std::vector<std::int32_t>{1, -2}));
}

TEST(DcoDecode, AMapKeepsTheFirstPositionOfARepeatedKeyWithTheLaterValue) {
  // The entries a=1, b=2, a=3 become a=3, b=2: the repeat overwrites the value in place and adds
  // no third entry.
  const auto map = decodeMap(
      list({list({text("a"), integer(1)}), list({text("b"), integer(2)}), list({text("a"), integer(3)})}),
      dco_decode_String, dco_decode_i_64);
  ASSERT_EQ(map.size(), 2U);
  EXPECT_EQ(map[0], std::make_pair(QStringLiteral("a"), std::int64_t{3}));
  EXPECT_EQ(map[1], std::make_pair(QStringLiteral("b"), std::int64_t{2}));
}

}  // namespace
}  // namespace glowmere::engine
