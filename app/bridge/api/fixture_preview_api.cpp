/*
 * Runs the preview operations, nearly all of which pass a handle to the engine. Those keep one
 * order: check the handle, resolve the entry point, encode the arguments, add the engine's
 * reference, call. The reference comes last because the engine gives it back only for a call that
 * reaches it; adding it earlier would leak the object if a later step threw. Create has no handle
 * yet and instead supplies the count functions that the new handle will use.
 */
#include "bridge/api/fixture_preview_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

namespace {

// Wraps the script's EffectError as an exception_ptr, the form an ErrorDecoder hands back, so that
// runEffect fails with that type and not with the general engine error.
std::exception_ptr decodeEffectErrorPayload(const WireValue& payload) {
  return std::make_exception_ptr(dco_decode_effect_error(payload));
}

// An asynchronous operation given the handle, then `Box*` made by `encode`. The handle is checked
// and the entry point resolved first, then the record is encoded, and only then is the engine's
// reference added: a failure before the call (a disposed handle, a missing export, a record that
// cannot be encoded) leaves the count as it was.
template <typename Box, typename Value>
QCoro::Task<void> callWithHandle(LumenLibApiImpl& api,
                                 EntryPoint<void(std::int64_t, std::uintptr_t, Box*)> entry,
                                 FixturePreview& preview, const Value& value,
                                 Box* (*encode)(LumenLibApiImplPlatform&, const Value&),
                                 ErrorDecoder decodeError) {
  // The preview and the value are captured by reference, so both must outlive the run of this
  // lambda.
  return callAsync<void>(api,
                         [&api, entry, &preview, &value, encode](std::int64_t port) {
                           preview.prepareToShare();
                           ExportSlot<void(std::int64_t, std::uintptr_t, Box*)>& slot = api.wire().*entry;
                           slot.resolve();
                           // Encoded in a statement of its own. C++ leaves the order of argument
                           // evaluation open, so an encode written inside the call could run after
                           // shareWithEngine and throw with the count already raised.
                           Box* encoded = encode(api.platform(), value);
                           slot(port, preview.shareWithEngine(), encoded);
                         },
                         {dco_decode_unit, std::move(decodeError)});
}

}  // namespace

std::shared_ptr<const PreviewReferenceCounts> LumenLibApiImpl::previewReferenceCounts() {
  // Built on first use and then shared by the handles this object decodes, so they do not each
  // make a table.
  if (!previewReferenceCounts_) {
    previewReferenceCounts_ = PreviewReferenceCounts::fromWire(wire_);
  }
  return previewReferenceCounts_;
}

QCoro::Task<std::shared_ptr<FixturePreview>> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewCreate(
    std::uint32_t lightCount) {
  // Fetched before the call and captured by value in the decoder, so the reply can be turned into
  // a handle without going back to this object for the functions.
  std::shared_ptr<const PreviewReferenceCounts> counts = previewReferenceCounts();
  return callAsync<std::shared_ptr<FixturePreview>>(
      *this,
      [this, lightCount](std::int64_t port) {
        wire().wire__qxroot__api__fixture_preview__FixturePreview_create(port, lightCount);
      },
      {[counts](const WireValue& raw) { return dco_decode_fixture_preview(raw, counts); }, {}});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewSetColorScheme(
    FixturePreview& preview, const EffectColorScheme& scheme) {
  return callWithHandle(*this,
                        &LumenLibWire::wire__qxroot__api__fixture_preview__FixturePreview_set_color_scheme,
                        preview, scheme, cst_encode_box_autoadd_effect_color_scheme, decodeEngineError);
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewRunEffectMix(FixturePreview& preview,
                                                                                     const EffectMix& mix) {
  return callWithHandle(*this,
                        &LumenLibWire::wire__qxroot__api__fixture_preview__FixturePreview_run_effect_mix,
                        preview, mix, cst_encode_box_autoadd_effect_mix, decodeEngineError);
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewRunEffect(FixturePreview& preview,
                                                                                  const Effect& effect) {
  // The one handle operation here with its own error decoder, because a script can fail in ways
  // that EffectError describes.
  return callWithHandle(*this, &LumenLibWire::wire__qxroot__api__fixture_preview__FixturePreview_run_effect,
                        preview, effect, cst_encode_box_autoadd_effect, decodeEffectErrorPayload);
}

LumenStream<LightData> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewStream(FixturePreview& preview) {
  return callStream<LightData>(
      *this,
      [this, &preview](std::int64_t port, StreamSink<LightData>& sink) {
        preview.prepareToShare();
        auto& entry = wire().wire__qxroot__api__fixture_preview__FixturePreview_stream;
        entry.resolve();
        // The sink's descriptor is the argument encoded here, so it too is made before the
        // reference is added.
        wire_cst_list_prim_u_8_strict* descriptor = platform().cst_encode_StreamSink(sink);
        entry(port, preview.shareWithEngine(), descriptor);
      },
      {dco_decode_light_data, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixturePreviewFixturePreviewDelete(FixturePreview& preview) {
  return callAsync<void>(*this,
                         [this, &preview](std::int64_t port) {
                           preview.prepareToShare();
                           auto& entry = wire().wire__qxroot__api__fixture_preview__FixturePreview_delete;
                           entry.resolve();
                           // Deleting is a call like the others and gets its own reference. The
                           // handle's address is left alone, so isDisposed() stays false and
                           // dispose() is still due afterwards.
                           entry(port, preview.shareWithEngine());
                         },
                         {dco_decode_unit, {}});
}

}  // namespace glowmere::engine
