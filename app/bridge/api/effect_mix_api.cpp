#include "bridge/api/effect_mix_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

EffectMix LumenLibApiImpl::qxrootApiEffectMixEffectMixCreate() {
  return callSyncWithoutArguments<EffectMix>(
      *this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_create, {dco_decode_effect_mix, {}});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectMixEffectMixDeleteById(const QString& id) {
  return callWithText<void>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_delete_by_id, id,
                            withEngineError<void>(dco_decode_unit));
}

EffectMix LumenLibApiImpl::qxrootApiEffectMixEffectMixDuplicate(const EffectMix& mix) {
  return callSync<EffectMix>(
      *this,
      [this, &mix] {
        return wire().wire__qxroot__api__effect_mix__effect_mix_duplicate(
            cst_encode_box_autoadd_effect_mix(platform(), mix));
      },
      withEngineError<EffectMix>(dco_decode_effect_mix));
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiEffectMixEffectMixItemToJson(const EffectMixItem& item) {
  return callWithRecord<QString>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_item_to_json,
                                 item, cst_encode_box_autoadd_effect_mix_item,
                                 withEngineError<QString>(dco_decode_String));
}

QCoro::Task<std::vector<EffectMixItem>> LumenLibApiImpl::qxrootApiEffectMixEffectMixList() {
  return callPortOnly<std::vector<EffectMixItem>>(
      *this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_list,
      withEngineError<std::vector<EffectMixItem>>(dco_decode_list_effect_mix_item));
}

QCoro::Task<EffectMix> LumenLibApiImpl::qxrootApiEffectMixEffectMixRead(const QString& id) {
  return callWithText<EffectMix>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_read, id,
                                 withEngineError<EffectMix>(dco_decode_effect_mix));
}

QCoro::Task<EffectMix> LumenLibApiImpl::qxrootApiEffectMixEffectMixReadFromFile(const QString& path) {
  return callWithText<EffectMix>(*this,
                                 &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_read_from_file,
                                 path, withEngineError<EffectMix>(dco_decode_effect_mix));
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiEffectMixEffectMixToJson(const EffectMix& mix) {
  return callWithRecord<QString>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_to_json, mix,
                                 cst_encode_box_autoadd_effect_mix,
                                 withEngineError<QString>(dco_decode_String));
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectMixEffectMixWrite(const EffectMix& mix) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__effect_mix_write, mix,
                              cst_encode_box_autoadd_effect_mix, withEngineError<void>(dco_decode_unit));
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectMixEffectMixWriteToFile(const EffectMix& mix,
                                                                          const QString& path) {
  return callAsync<void>(
      *this,
      [this, &mix, &path](std::int64_t port) {
        wire_cst_effect_mix* encoded = cst_encode_box_autoadd_effect_mix(platform(), mix);
        wire().wire__qxroot__api__effect_mix__effect_mix_write_to_file(port, encoded,
                                                                       platform().cst_encode_String(path));
      },
      withEngineError<void>(dco_decode_unit));
}

QCoro::Task<Layer> LumenLibApiImpl::qxrootApiEffectMixLayerCreate() {
  return callPortOnly<Layer>(*this, &LumenLibWire::wire__qxroot__api__effect_mix__layer_create,
                             {dco_decode_layer, {}});
}

}  // namespace glowmere::engine
