/*
 * Exercises readMessageObject, which turns a tree of lumen_cobject into a WireValue, with trees
 * from testing::CObjects, typed data over local arrays, and objects that must be refused. The
 * external data cases share one record at namespace scope: the release callback fills it in, so
 * the test resets it before each read and inspects it afterwards.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_test_support.h"
#include "bridge/dco_decode.h"
#include "bridge/message_object_reader.h"

namespace glowmere::engine {
namespace {

// The length starts at -1 and the count at 0, so a callback that never ran cannot pass for a real
// one.
struct Released {
  intptr_t length = -1;
  void* owner = nullptr;
  int calls = 0;
};

Released released;

void release(intptr_t length, void* owner) {
  released.length = length;
  released.owner = owner;
  ++released.calls;
}

TEST(MessageObjectReader, CopiesEveryKindIntoPlainValues) {
  testing::CObjects o;
  lumen_cobject* message = o.list({o.null(), o.boolean(true), o.integer32(-3), o.integer(1LL << 40),
                                   o.real(0.5), o.text("héllo"), o.list({})});
  const WireValue value = readMessageObject(message);
  EXPECT_EQ(textForm(value), QStringLiteral("[null, true, -3, 1099511627776, 0.5, héllo, []]"));
}

TEST(MessageObjectReader, CopiesTypedDataAndGivesExternalDataBackToItsOwner) {
  std::uint16_t shorts[] = {1, 65535};
  lumen_cobject typed{};
  typed.kind = LUMEN_COBJECT_TYPED_DATA;
  // The length counts elements, not bytes: two uint16 values.
  typed.value.as_typed_data = {LUMEN_TYPED_DATA_UINT16, 2, reinterpret_cast<uint8_t*>(shorts)};
  const WireValue copied = readMessageObject(&typed);
  EXPECT_EQ(std::get<std::vector<std::uint16_t>>(*copied.get<TypedList>()),
            (std::vector<std::uint16_t>{1, 65535}));

  float floats[] = {0.25F, -1.0F, 8.0F};
  int owner = 0;
  lumen_cobject external{};
  external.kind = LUMEN_COBJECT_EXTERNAL_TYPED_DATA;
  external.value.as_external_typed_data = {LUMEN_TYPED_DATA_FLOAT32, 3, reinterpret_cast<uint8_t*>(floats),
                                           &owner, &release};
  released = {};
  EXPECT_EQ(dco_decode_list_prim_f_32_strict(readMessageObject(&external)),
            (std::vector<float>{0.25F, -1.0F, 8.0F}));
  EXPECT_EQ(released.calls, 1);
  EXPECT_EQ(released.length, 3);
  EXPECT_EQ(released.owner, &owner);

  // Pointer, length and owner stay as they were, so the kind alone makes this read fail.
  external.value.as_external_typed_data.kind = 42;
  released = {};
  EXPECT_THROW(readMessageObject(&external), BridgeFailure);
  EXPECT_EQ(released.calls, 1) << "given back even when it cannot be read";
}

TEST(MessageObjectReader, RefusesUnknownKindsAndMalformedObjects) {
  testing::CObjects o;
  try {
    // The bad element sits second in a list, so its failure has to come out of a nested read.
    readMessageObject(o.list({o.integer(0), o.ofKind(9)}));
    FAIL();
  } catch (const BridgeFailure& failure) {
    EXPECT_EQ(failure.message(), messages::invalidDataType(9));
  }
  lumen_cobject negative{};
  negative.kind = LUMEN_COBJECT_ARRAY;
  negative.value.as_array = {-1, nullptr};
  EXPECT_THROW(readMessageObject(&negative), BridgeFailure);
  EXPECT_THROW(readMessageObject(nullptr), BridgeFailure);
}

}  // namespace
}  // namespace glowmere::engine
