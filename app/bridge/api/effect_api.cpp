#include "bridge/api/effect_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

Effect LumenLibApiImpl::qxrootApiEffectEffectCreate() {
  return callSyncWithoutArguments<Effect>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_create,
                                          {dco_decode_effect, {}});
}

QCoro::Task<std::vector<EffectItem>> LumenLibApiImpl::qxrootApiEffectEffectList() {
  return callPortOnly<std::vector<EffectItem>>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_list,
                                               {dco_decode_list_effect_item, decodeEngineError});
}

QCoro::Task<Effect> LumenLibApiImpl::qxrootApiEffectEffectRead(const QString& id) {
  return callWithText<Effect>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_read, id,
                              {dco_decode_effect, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectEffectDeleteById(const QString& id) {
  return callWithText<void>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_delete_by_id, id,
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<Effect> LumenLibApiImpl::qxrootApiEffectEffectReadFromFile(const QString& fileName) {
  return callWithText<Effect>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_read_from_file,
                              fileName, {dco_decode_effect, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectEffectWrite(const Effect& effect) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_write, effect,
                              cst_encode_box_autoadd_effect, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectEffectWriteToFile(const Effect& effect,
                                                                    const QString& fileName) {
  return callAsync<void>(*this,
                         [this, effect, fileName](std::int64_t port) {
                           wire().wire__qxroot__api__effect__effect_write_to_file(
                               port, cst_encode_box_autoadd_effect(platform(), effect),
                               platform().cst_encode_String(fileName));
                         },
                         {dco_decode_unit, decodeEngineError});
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiEffectEffectToJson(const Effect& effect) {
  return callWithRecord<QString>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_to_json, effect,
                                 cst_encode_box_autoadd_effect, {dco_decode_String, decodeEngineError});
}

QCoro::Task<Effect> LumenLibApiImpl::qxrootApiEffectEffectEmbed(const Effect& effect) {
  return callWithRecord<Effect>(*this, &LumenLibWire::wire__qxroot__api__effect__effect_embed, effect,
                                cst_encode_box_autoadd_effect, {dco_decode_effect, {}});
}

QString LumenLibApiImpl::qxrootApiEffectEffectGetDataDocumentation(const Effect& effect,
                                                                   const EffectColorScheme& scheme) {
  return callSync<QString>(*this,
                           [this, &effect, &scheme] {
                             return wire().wire__qxroot__api__effect__effect_get_data_documentation(
                                 cst_encode_box_autoadd_effect(platform(), effect),
                                 cst_encode_box_autoadd_effect_color_scheme(platform(), scheme));
                           },
                           {dco_decode_String, decodeEngineError});
}

QCoro::Task<std::pair<std::int64_t, std::int64_t>>
LumenLibApiImpl::qxrootApiEffectEffectUpdateEmbeddedInstances(const Effect& effect) {
  return callWithRecord<std::pair<std::int64_t, std::int64_t>>(
      *this, &LumenLibWire::wire__qxroot__api__effect__effect_update_embedded_instances, effect,
      cst_encode_box_autoadd_effect, {dco_decode_record_i_64_i_64, decodeEngineError});
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiEffectEffectItemToJson(const EffectItem& item) {
  return callAsync<QString>(*this,
                            [this, item](std::int64_t port) {
                              wire().wire__qxroot__api__effect__effect_item_to_json(
                                  port, cst_encode_box_autoadd_effect_item(platform(), item));
                            },
                            {dco_decode_String, decodeEngineError});
}

LumenStream<EffectError> LumenLibApiImpl::qxrootApiEffectCreateEffectErrorStream() {
  return callSinkOnlyStream<EffectError>(*this,
                                         &LumenLibWire::wire__qxroot__api__effect__create_effect_error_stream,
                                         {dco_decode_effect_error, decodeEngineError});
}

}  // namespace glowmere::engine
