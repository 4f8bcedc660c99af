/*
 * Keeps an engine-side preview alive through a counted handle and carries operations on it across
 * the wire. A FixturePreview holds the engine's address plus a shared pair of functions that raise
 * and lower the engine's reference count. Creation decodes the reply into such a handle; the other
 * operations first raise the count through shareWithEngine, then encode any arguments and call a
 * named entry point with the reply port. The member functions at the end pass themselves and the
 * global LumenLib api to the free functions. After dispose the handle refuses further operations
 * with DisposedHandleError.
 */
#include "src/lumen/api/fixture_preview.h"

#include <QtGlobal>

#include "src/lumen/api/effect_mix_api.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

namespace {

// The wire receives this name as text, so the compiler cannot catch a misspelling here or in the
// decrement name below.
constexpr const char* kIncrementMember =
    "lumen_arc_increment_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview";
constexpr const char* kDecrementMember =
    "lumen_arc_decrement_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview";

// Handles keep the address as an integer, while the count functions take a pointer. Nothing on
// this side dereferences the result.
void* asPointer(std::uintptr_t address) {
  return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr): the engine's address
}

}  // namespace

QString messages::disposedHandle() {
  return QStringLiteral("Use after dispose");
}

DisposedHandleError::DisposedHandleError() : EngineErrorType(messages::disposedHandle()) {}

QString DisposedHandleError::toString() const {
  return QStringLiteral("DisposedHandleError: %1").arg(message());
}

// Both functions hold the wire by reference, so the wire must outlive every handle that shares
// these counts, including one released late by its destructor.
std::shared_ptr<const PreviewReferenceCounts> PreviewReferenceCounts::fromWire(LumenLibWire& wire) {
  auto counts = std::make_shared<PreviewReferenceCounts>();
  counts->increment = [&wire](std::uintptr_t address) {
    wire.call<void(const void*)>(kIncrementMember, asPointer(address));
  };
  counts->decrement = [&wire](std::uintptr_t address) {
    wire.call<void(const void*)>(kDecrementMember, asPointer(address));
  };
  return counts;
}

// Gives the reference back if dispose has not run yet; after an explicit dispose the address is 0
// and nothing is left to do.
FixturePreview::~FixturePreview() {
  try {
    dispose();
  } catch (const BridgeException& failure) {
    // A destructor must not throw; the reference is lost, which the log says.
    qWarning("fixture preview release failed: %s", failure.what());
  }
}

// Gives back the one reference this handle owns. Zero marks a disposed handle, so calling this
// again has no effect.
void FixturePreview::dispose() {
  if (address_ == 0) {
    return;
  }
  const std::uintptr_t address = address_;
  // Cleared before the engine call: should decrement throw, neither a second dispose nor the
  // destructor lowers the count again. With address 4096, the first call stores 0 and then lowers
  // the count for 4096; the next call sees 0 and returns.
  address_ = 0;
  counts_->decrement(address);
}

// Raises the count before handing out the address, so the reference sent with a call is separate
// from the one dispose gives back. The caller must pass the address on to the engine, because
// nothing on this side lowers the extra count.
std::uintptr_t FixturePreview::shareWithEngine() {
  if (address_ == 0) {
    throw DisposedHandleError();
  }
  counts_->increment(address_);
  return address_;
}

// The new handle takes over the reference that came with the reply: no increment happens here, yet
// dispose will decrement once.
std::shared_ptr<FixturePreview> dco_decode_fixture_preview(
    const WireValue& raw, std::shared_ptr<const PreviewReferenceCounts> counts) {
  const WireList& fields = expectRecord(raw, 2);
  return std::make_shared<FixturePreview>(static_cast<std::uintptr_t>(dco_decode_u_64(fields[0])),
                                          dco_decode_i_64(fields[1]), std::move(counts));
}

LightData dco_decode_light_data(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return LightData{dco_decode_list_rgb_color(fields[0])};
}

namespace {

// The pair of reference-count entry points, made once at the first decoding of a handle.
std::shared_ptr<const PreviewReferenceCounts> referenceCounts(LumenLibApiImpl& api) {
  // C++ initialises a function-local static once, even when first calls run concurrently. Later
  // calls get the same pair, tied to the wire of the first call.
  static const std::shared_ptr<const PreviewReferenceCounts> counts =
      PreviewReferenceCounts::fromWire(api.wire());
  return counts;
}

// Gives runEffect an error decoder of its own, so its failures carry the decoded effect error
// instead of what decodeEngineError produces.
std::exception_ptr decodeEffectErrorPayload(const WireValue& payload) {
  return std::make_exception_ptr(dco_decode_effect_error(payload));
}

// An asynchronous operation given the handle, then `Box*` made by `encode`. The handle is
// shared with the engine first: a disposed one fails before anything is encoded or counted.
template <typename Box, typename Value>
QCoro::Task<void> callWithHandle(LumenLibApiImpl& api, const char* entry_point, FixturePreview& preview,
                                 const Value& value, Box* (*encode)(LumenLibApiImplPlatform&, const Value&),
                                 ErrorDecoder decode_error) {
  // The lambda refers to preview and value without copying them, so both must be alive when it
  // runs. Box is deduced from the encoder, which keeps the pointer type in the call signature in
  // step with it.
  return api.handler().executeNormal(NormalCall<void>{
      [&api, entry_point, &preview, &value, encode](std::int64_t port) {
        const std::uintptr_t handle = preview.shareWithEngine();
        Box* wire = encode(api.platform(), value);
        api.wire().call<void(std::int64_t, std::uintptr_t, Box*)>(entry_point, port, handle, wire);
      },
      {dco_decode_unit, std::move(decode_error)}});
}

}  // namespace

QCoro::Task<std::shared_ptr<FixturePreview>> qxrootApiFixturePreviewFixturePreviewCreate(
    LumenLibApiImpl& api, std::uint32_t light_count) {
  // Fetched up front so that the reply decoder can hold its own shared pointer to the counts until
  // the reply arrives and the handle is built.
  std::shared_ptr<const PreviewReferenceCounts> counts = referenceCounts(api);
  return api.handler().executeNormal(NormalCall<std::shared_ptr<FixturePreview>>{
      [&api, light_count](std::int64_t port) {
        api.wire().call<void(std::int64_t, std::uint32_t)>(
            "wire__qxroot__api__fixture_preview__FixturePreview_create", port, light_count);
      },
      {[counts](const WireValue& raw) { return dco_decode_fixture_preview(raw, counts); }, {}}});
}

QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewSetColorScheme(LumenLibApiImpl& api,
                                                                      FixturePreview& preview,
                                                                      const EffectColorScheme& scheme) {
  return callWithHandle(api, "wire__qxroot__api__fixture_preview__FixturePreview_set_color_scheme", preview,
                        scheme, cst_encode_box_autoadd_effect_color_scheme, decodeEngineError);
}

QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffectMix(LumenLibApiImpl& api,
                                                                    FixturePreview& preview,
                                                                    const EffectMix& mix) {
  return callWithHandle(api, "wire__qxroot__api__fixture_preview__FixturePreview_run_effect_mix", preview,
                        mix, cst_encode_box_autoadd_effect_mix, decodeEngineError);
}

QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffect(LumenLibApiImpl& api,
                                                                 FixturePreview& preview,
                                                                 const Effect& effect) {
  return callWithHandle(api, "wire__qxroot__api__fixture_preview__FixturePreview_run_effect", preview, effect,
                        cst_encode_box_autoadd_effect, decodeEffectErrorPayload);
}

// As in callWithHandle, the handle is shared before anything is encoded, so a disposed preview
// throws before a descriptor for the sink exists.
LumenStream<LightData> qxrootApiFixturePreviewFixturePreviewStream(LumenLibApiImpl& api,
                                                                   FixturePreview& preview) {
  return api.handler().executeStream(StreamCall<LightData>{
      [&api, &preview](std::int64_t port, StreamSink<LightData>& sink) {
        const std::uintptr_t handle = preview.shareWithEngine();
        wire_cst_list_prim_u_8_strict* descriptor = api.platform().cst_encode_StreamSink(sink);
        api.wire().call<void(std::int64_t, std::uintptr_t, wire_cst_list_prim_u_8_strict*)>(
            "wire__qxroot__api__fixture_preview__FixturePreview_stream", port, handle, descriptor);
      },
      {dco_decode_light_data, decodeEngineError},
      {}});
}

// Takes no argument besides the handle, so it builds its call directly instead of through
// callWithHandle, and it supplies no error decoder.
QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewDelete(LumenLibApiImpl& api, FixturePreview& preview) {
  return api.handler().executeNormal(
      NormalCall<void>{[&api, &preview](std::int64_t port) {
                         const std::uintptr_t handle = preview.shareWithEngine();
                         api.wire().call<void(std::int64_t, std::uintptr_t)>(
                             "wire__qxroot__api__fixture_preview__FixturePreview_delete", port, handle);
                       },
                       {dco_decode_unit, {}}});
}

QCoro::Task<std::shared_ptr<FixturePreview>> FixturePreview::create(std::uint32_t light_count) {
  return qxrootApiFixturePreviewFixturePreviewCreate(LumenLib::instance().api(), light_count);
}

QCoro::Task<void> FixturePreview::setColorScheme(const EffectColorScheme& scheme) {
  return qxrootApiFixturePreviewFixturePreviewSetColorScheme(LumenLib::instance().api(), *this, scheme);
}

QCoro::Task<void> FixturePreview::runEffectMix(const EffectMix& mix) {
  return qxrootApiFixturePreviewFixturePreviewRunEffectMix(LumenLib::instance().api(), *this, mix);
}

QCoro::Task<void> FixturePreview::runEffect(const Effect& effect) {
  return qxrootApiFixturePreviewFixturePreviewRunEffect(LumenLib::instance().api(), *this, effect);
}

LumenStream<LightData> FixturePreview::stream() {
  return qxrootApiFixturePreviewFixturePreviewStream(LumenLib::instance().api(), *this);
}

// Leaves address_ untouched, so the object does not count as disposed afterwards; its own
// reference is still given back by dispose or the destructor.
QCoro::Task<void> FixturePreview::remove() {
  return qxrootApiFixturePreviewFixturePreviewDelete(LumenLib::instance().api(), *this);
}

}  // namespace glowmere::engine
