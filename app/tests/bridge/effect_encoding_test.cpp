/*
 * Sends encoded effect records to the library's echo entry point and compares the decoded reply
 * with the original, so an encoder and a decoder that disagree show up as unequal values. Each
 * test initialises its own LumenLib, encodes a record into a tree through the platform object,
 * then passes the tree with its kind and awaits the typed reply.
 */
#include <gtest/gtest.h>

#include "bridge/api/effect.h"
#include "bridge/bridge_test_support.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

// Records encoded by the app, read back by the stand-in and sent back in their reply form.
class EffectEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is needed only while init looks for the library; it is removed again when this
    // function returns.
    testing::LibraryDirScope scope(LUMEN_LIBRARY_DIR);
    const auto init = awaitVoid(lib_.init());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  }

  // The tree is untyped, so the kind, the encoder that built the tree and the decoder must all
  // name the same record type.
  template <typename T, typename Decode>
  T echoed(std::int32_t kind, void* tree, Decode decode) {
    const auto reply = awaitTask(lib_.api().handler().executeNormal(
        NormalCall<T>{[this, kind, tree](std::int64_t port) {
                        lib_.api().wire().wire__qxroot__api__testing__echo_wire(port, kind, tree);
                      },
                      {decode, decodeEngineError}}));
    EXPECT_TRUE(reply.value) << failureMessage(reply.failure).toStdString();
    return *reply.value;
  }

  LumenLibApiImplPlatform& platform() { return lib_.api().platform(); }

 private:
  LumenLib lib_;
};

// Effects themselves cross in the round trip through the stand-in's store.
TEST_F(EffectEncodingTest, ItemsSchemesAndReferencesComeBackEqual) {
  // One microsecond on each side of the epoch would be lost by rounding to milliseconds, and the
  // negative one also checks the sign.
  const EffectItem item{QStringLiteral("i"), QStringLiteral("n"), true, UtcTime(std::chrono::microseconds(1)),
                        UtcTime(std::chrono::microseconds(-1))};
  EXPECT_EQ(echoed<EffectItem>(LUMEN_WIRE_BOX_EFFECT_ITEM,
                               cst_encode_box_autoadd_effect_item(platform(), item), dco_decode_effect_item),
            item);

  // The first scheme uses both ends of the colour range; the second has an empty name and no
  // roles, which must come back empty.
  for (const EffectColorScheme& scheme :
       {EffectColorScheme(QStringLiteral("s"), QStringLiteral("Night"),
                          {{ColorRole::primary, {0, 0, 0}}, {ColorRole::custom, {255, 255, 255}}}),
        EffectColorScheme(QStringLiteral("s"), QString(), {})}) {
    EXPECT_EQ(echoed<EffectColorScheme>(LUMEN_WIRE_BOX_EFFECT_COLOR_SCHEME,
                                        cst_encode_box_autoadd_effect_color_scheme(platform(), scheme),
                                        dco_decode_effect_color_scheme),
              scheme);
  }
  // Only the middle field is set, so the two absent ones must return as absent, not as zero.
  const ColorReference reference(ColorRole::wash, ColorModifier{std::nullopt, 0.5, std::nullopt});
  EXPECT_EQ(echoed<ColorReference>(LUMEN_WIRE_BOX_COLOR_REFERENCE,
                                   cst_encode_box_autoadd_color_reference(platform(), reference),
                                   dco_decode_color_reference),
            reference);
}

}  // namespace
}  // namespace glowmere::engine
