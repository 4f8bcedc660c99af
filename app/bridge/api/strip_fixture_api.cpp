/*
 * Carries out the mapping edits of a strip fixture as synchronous calls into the engine. Each
 * member supplies only a lambda that calls its entry point; two nested helpers add the rest, one
 * encoding the strip and running the call, the other fixing the reply codec. The lambda receives
 * the strip already encoded, encodes a further argument where needed and returns the raw reply,
 * which is decoded into a new value. The strip passed in stays unchanged, so a series of edits
 * must go on from each result.
 */
#include "bridge/api/strip_fixture_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

namespace {

// A synchronous operation given the strip fixture: `call(encoded)` calls the entry point with it
// and the arguments that follow it.
template <typename T, typename Call>
Decoded<T> callWithStrip(LumenLibApiImpl& api, const StripFixture& strip, Call call, ReplyCodec<T> codec) {
  // The strip is encoded inside the function given to callSync, so encoding is part of the call
  // and comes just before the entry point. codec is a by-value parameter and is moved on rather
  // than copied.
  return callSync<T>(
      api, [&api, &strip, call] { return call(cst_encode_box_autoadd_strip_fixture(api.platform(), strip)); },
      std::move(codec));
}

// A mapping operation: answers with the new strip fixture or fails with the engine's message.
template <typename Call>
StripFixture mapping(LumenLibApiImpl& api, const StripFixture& strip, Call call) {
  // A refusal arrives as an error reply and is handled by the codec. No edit is applied on this
  // side, so there is nothing to undo.
  return callWithStrip<StripFixture>(api, strip, std::move(call),
                                     withEngineError<StripFixture>(dco_decode_strip_fixture));
}

}  // namespace

StripFixture LumenLibApiImpl::qxrootApiStripFixtureStripFixtureAddDevice(const StripFixture& strip,
                                                                         const FixtureDevice& device,
                                                                         std::uint64_t x, std::uint64_t width,
                                                                         bool reversed) {
  return mapping(*this, strip, [this, &device, x, width, reversed](wire_cst_strip_fixture* encoded) {
    // The device is encoded second: the strip is already in encoded when this lambda starts.
    wire_cst_fixture_device* added = cst_encode_box_autoadd_fixture_device(platform(), device);
    return wire().wire__qxroot__api__strip_fixture__strip_fixture_add_device(encoded, added, x, width,
                                                                             reversed);
  });
}

StripFixture LumenLibApiImpl::qxrootApiStripFixtureStripFixtureAdjustMappingSize(
    const StripFixture& strip, std::int64_t index, std::int64_t x, std::int64_t width,
    std::int64_t deviceLightCount) {
  return mapping(*this, strip, [this, index, x, width, deviceLightCount](wire_cst_strip_fixture* encoded) {
    // x and width are signed here but unsigned when a device is added. All four numbers pass to
    // the engine as given, with no range check on this side.
    return wire().wire__qxroot__api__strip_fixture__strip_fixture_adjust_mapping_size(
        encoded, index, x, width, deviceLightCount);
  });
}

StripFixture LumenLibApiImpl::qxrootApiStripFixtureStripFixtureRemoveDevice(const StripFixture& strip,
                                                                            std::int64_t index) {
  return mapping(*this, strip, [this, index](wire_cst_strip_fixture* encoded) {
    return wire().wire__qxroot__api__strip_fixture__strip_fixture_remove_device(encoded, index);
  });
}

StripFixture LumenLibApiImpl::qxrootApiStripFixtureStripFixtureReorderDevices(const StripFixture& strip,
                                                                              std::int64_t oldIndex,
                                                                              std::int64_t newIndex) {
  return mapping(*this, strip, [this, oldIndex, newIndex](wire_cst_strip_fixture* encoded) {
    return wire().wire__qxroot__api__strip_fixture__strip_fixture_reorder_devices(encoded, oldIndex,
                                                                                  newIndex);
  });
}

StripFixture LumenLibApiImpl::qxrootApiStripFixtureStripFixtureSetFlipped(const StripFixture& strip,
                                                                          std::int64_t index, bool flipped) {
  return mapping(*this, strip, [this, index, flipped](wire_cst_strip_fixture* encoded) {
    return wire().wire__qxroot__api__strip_fixture__strip_fixture_set_flipped(encoded, index, flipped);
  });
}

}  // namespace glowmere::engine
