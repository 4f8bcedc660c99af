/*
 * Carries effect mix operations to the engine and back. A static or member function near the end
 * passes the api of LumenLib::instance() to a free function, which turns its arguments into native
 * wire structures, calls the engine by symbol name and supplies the decoder for the reply. Calls
 * with a port return a task, while creating or duplicating a mix takes the reply object straight
 * from the native call. The asynchronous calls capture their arguments by reference and encode
 * them inside the closure, so the arguments must stay alive until the closure has run.
 */
#include "src/lumen/api/effect_mix_api.h"

#include <string>

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/api/effect.h"
#include "src/lumen/api/transform_api.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

namespace {

// Puts the module's common prefix before the operation, so effect_mix_read becomes
// wire__qxroot__api__effect_mix__effect_mix_read. The result is a temporary that lasts until the
// end of the expression it is passed in.
std::string entry(const char* name) {
  return std::string("wire__qxroot__api__effect_mix__") + name;
}

// Writes into a slot that already exists, which lets the elements of a native list be filled in
// place. A layer without an effect is sent with a null pointer, and the effect encoder is not
// called for it.
void fillLayer(LumenLibApiImplPlatform& platform, const Layer& layer, wire_cst_layer& wire) {
  wire.name = platform.cst_encode_String(layer.name());
  wire.effect = layer.effect() ? cst_encode_box_autoadd_effect(platform, *layer.effect()) : nullptr;
  wire.transforms = cst_encode_list_layer_transform(platform, layer.transforms());
  wire.blend = LumenLibApiImplPlatform::cst_encode_enum(layer.blend());
}

// Pairs a result decoder with decodeEngineError. The two create operations do not use it and leave
// the second member of their codec empty.
template <typename T>
ReplyCodec<T> withEngineError(std::function<Decoded<T>(const WireValue&)> decode) {
  return {std::move(decode), decodeEngineError};
}

// An asynchronous call whose only native arguments after the port are `encode`'s.
template <typename T, typename Encode>
QCoro::Task<T> callAsync(LumenLibApiImpl& api, Encode encode, ReplyCodec<T> codec) {
  // The closure is handed over without being run here. It receives the port as its argument and
  // passes it to the native function ahead of the encoded values.
  return api.handler().executeNormal(NormalCall<T>{std::move(encode), std::move(codec)});
}

}  // namespace

void cst_api_fill_to_wire_effect_mix(LumenLibApiImplPlatform& platform, const EffectMix& mix,
                                     wire_cst_effect_mix& wire) {
  wire.id = platform.cst_encode_String(mix.id());
  wire.name = platform.cst_encode_String(mix.name());
  // The lambda fills one slot from one layer, so the nested effects and transforms are encoded
  // while the list itself is being filled. It captures the platform because those nested values
  // are encoded through it as well.
  wire.layers = platform.encodeList<wire_cst_list_layer>(
      "cst_new_list_layer", mix.layers(),
      [&platform](const Layer& layer, wire_cst_layer& slot) { fillLayer(platform, layer, slot); });
  wire.scene_id = platform.cst_encode_opt_box_autoadd_i_64(mix.sceneId());
  wire.fixture_id = platform.cst_encode_opt_String(mix.fixtureId());
}

wire_cst_effect_mix* cst_encode_box_autoadd_effect_mix(LumenLibApiImplPlatform& platform,
                                                       const EffectMix& mix) {
  return platform.encodeBox<wire_cst_effect_mix>(
      "cst_new_box_autoadd_effect_mix", mix, [&platform](const EffectMix& value, wire_cst_effect_mix& box) {
        cst_api_fill_to_wire_effect_mix(platform, value, box);
      });
}

wire_cst_effect_mix_item* cst_encode_box_autoadd_effect_mix_item(LumenLibApiImplPlatform& platform,
                                                                 const EffectMixItem& item) {
  return platform.encodeBox<wire_cst_effect_mix_item>(
      "cst_new_box_autoadd_effect_mix_item", item,
      [&platform](const EffectMixItem& value, wire_cst_effect_mix_item& box) {
        box.id = platform.cst_encode_String(value.id);
        box.name = platform.cst_encode_String(value.name);
        // The wire takes a bare count since the epoch, the counterpart of the microseconds the
        // decoder reads. A time type with another resolution would change the number sent.
        box.first_time = value.firstTime.time_since_epoch().count();
        box.second_time = value.secondTime.time_since_epoch().count();
      });
}

// The native function takes no port and returns the reply object itself, so the new mix is there
// when this returns and nothing has to be awaited.
EffectMix qxrootApiEffectMixEffectMixCreate(LumenLibApiImpl& api) {
  return api.handler().executeSync(
      SyncCall<EffectMix>{[&api] { return api.wire().call<lumen_cobject*()>(entry("effect_mix_create")); },
                          {dco_decode_effect_mix, {}}});
}

QCoro::Task<void> qxrootApiEffectMixEffectMixDeleteById(LumenLibApiImpl& api, const QString& id) {
  return callAsync<void>(
      api,
      [&api, &id](std::int64_t port) {
        // The template argument states the native signature. The symbol is found by a string, so
        // the compiler cannot check one against the other; the order and types of the arguments
        // have to be kept in step with the engine by hand.
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*)>(
            entry("effect_mix_delete_by_id"), port, api.platform().cst_encode_String(id));
      },
      withEngineError<void>(dco_decode_unit));
}

// Works without a port like the creation of a mix, but it has an argument to encode and supplies
// an error decoder for a failure the engine reports.
EffectMix qxrootApiEffectMixEffectMixDuplicate(LumenLibApiImpl& api, const EffectMix& mix) {
  return api.handler().executeSync(SyncCall<EffectMix>{
      [&api, &mix] {
        return api.wire().call<lumen_cobject*(wire_cst_effect_mix*)>(
            entry("effect_mix_duplicate"), cst_encode_box_autoadd_effect_mix(api.platform(), mix));
      },
      withEngineError<EffectMix>(dco_decode_effect_mix)});
}

QCoro::Task<QString> qxrootApiEffectMixEffectMixItemToJson(LumenLibApiImpl& api, const EffectMixItem& item) {
  return callAsync<QString>(
      api,
      [&api, &item](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_effect_mix_item*)>(
            entry("effect_mix_item_to_json"), port,
            cst_encode_box_autoadd_effect_mix_item(api.platform(), item));
      },
      withEngineError<QString>(dco_decode_String));
}

// With no argument besides the port there is nothing to encode, so callPortOnly gets the full
// symbol name in place of a closure.
QCoro::Task<std::vector<EffectMixItem>> qxrootApiEffectMixEffectMixList(LumenLibApiImpl& api) {
  return callPortOnly<std::vector<EffectMixItem>>(
      api, "wire__qxroot__api__effect_mix__effect_mix_list",
      withEngineError<std::vector<EffectMixItem>>(dco_decode_list_effect_mix_item));
}

QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixRead(LumenLibApiImpl& api, const QString& id) {
  return callAsync<EffectMix>(
      api,
      [&api, &id](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*)>(
            entry("effect_mix_read"), port, api.platform().cst_encode_String(id));
      },
      withEngineError<EffectMix>(dco_decode_effect_mix));
}

QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixReadFromFile(LumenLibApiImpl& api, const QString& path) {
  return callAsync<EffectMix>(
      api,
      [&api, &path](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*)>(
            entry("effect_mix_read_from_file"), port, api.platform().cst_encode_String(path));
      },
      withEngineError<EffectMix>(dco_decode_effect_mix));
}

QCoro::Task<QString> qxrootApiEffectMixEffectMixToJson(LumenLibApiImpl& api, const EffectMix& mix) {
  return callAsync<QString>(
      api,
      [&api, &mix](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_effect_mix*)>(
            entry("effect_mix_to_json"), port, cst_encode_box_autoadd_effect_mix(api.platform(), mix));
      },
      withEngineError<QString>(dco_decode_String));
}

QCoro::Task<void> qxrootApiEffectMixEffectMixWrite(LumenLibApiImpl& api, const EffectMix& mix) {
  return callAsync<void>(
      api,
      [&api, &mix](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_effect_mix*)>(
            entry("effect_mix_write"), port, cst_encode_box_autoadd_effect_mix(api.platform(), mix));
      },
      withEngineError<void>(dco_decode_unit));
}

QCoro::Task<void> qxrootApiEffectMixEffectMixWriteToFile(LumenLibApiImpl& api, const EffectMix& mix,
                                                         const QString& path) {
  return callAsync<void>(
      api,
      [&api, &mix, &path](std::int64_t port) {
        // C++ does not fix the order in which call arguments are evaluated. Holding the encoded
        // mix in a local makes sure that it is built before the path is encoded.
        wire_cst_effect_mix* encoded = cst_encode_box_autoadd_effect_mix(api.platform(), mix);
        api.wire().call<void(std::int64_t, wire_cst_effect_mix*, wire_cst_list_prim_u_8_strict*)>(
            entry("effect_mix_write_to_file"), port, encoded, api.platform().cst_encode_String(path));
      },
      withEngineError<void>(dco_decode_unit));
}

// Unlike the creation of a mix, this one goes through a port and has to be awaited.
QCoro::Task<Layer> qxrootApiEffectMixLayerCreate(LumenLibApiImpl& api) {
  return callPortOnly<Layer>(api, "wire__qxroot__api__effect_mix__layer_create", {dco_decode_layer, {}});
}

// The instance is looked up at the time of the call, here and in the wrappers below, so no
// reference to the api is kept between calls.
EffectMix EffectMix::create() {
  return qxrootApiEffectMixEffectMixCreate(LumenLib::instance().api());
}

QCoro::Task<void> EffectMix::deleteById(const QString& id) {
  return qxrootApiEffectMixEffectMixDeleteById(LumenLib::instance().api(), id);
}

QCoro::Task<std::vector<EffectMixItem>> EffectMix::list() {
  return qxrootApiEffectMixEffectMixList(LumenLib::instance().api());
}

QCoro::Task<EffectMix> EffectMix::read(const QString& id) {
  return qxrootApiEffectMixEffectMixRead(LumenLib::instance().api(), id);
}

QCoro::Task<EffectMix> EffectMix::readFromFile(const QString& path) {
  return qxrootApiEffectMixEffectMixReadFromFile(LumenLib::instance().api(), path);
}

// The result is decoded from the engine's reply and not copied in C++, so whatever differs from
// the receiver was decided by the engine. The receiver itself stays unchanged.
EffectMix EffectMix::duplicate() const {
  return qxrootApiEffectMixEffectMixDuplicate(LumenLib::instance().api(), *this);
}

QCoro::Task<QString> EffectMix::toJson() const {
  return qxrootApiEffectMixEffectMixToJson(LumenLib::instance().api(), *this);
}

QCoro::Task<void> EffectMix::write() const {
  return qxrootApiEffectMixEffectMixWrite(LumenLib::instance().api(), *this);
}

QCoro::Task<void> EffectMix::writeToFile(const QString& path) const {
  return qxrootApiEffectMixEffectMixWriteToFile(LumenLib::instance().api(), *this, path);
}

QCoro::Task<QString> EffectMixItem::toJson() const {
  return qxrootApiEffectMixEffectMixItemToJson(LumenLib::instance().api(), *this);
}

QCoro::Task<Layer> Layer::create() {
  return qxrootApiEffectMixLayerCreate(LumenLib::instance().api());
}

}  // namespace glowmere::engine
