#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "lumen_wire.h"
#include "src/lumen/api/effect_mix.h"
#include "src/lumen/lumen_lib_api_impl.h"

// The operations of the engine module `effect_mix` and the C forms of its records. The public
// wrappers are members of the records (EffectMix::read, EffectMix::write, Layer::create, ...).
namespace glowmere::engine {

EffectMix qxrootApiEffectMixEffectMixCreate(LumenLibApiImpl& api);
QCoro::Task<void> qxrootApiEffectMixEffectMixDeleteById(LumenLibApiImpl& api, const QString& id);
EffectMix qxrootApiEffectMixEffectMixDuplicate(LumenLibApiImpl& api, const EffectMix& mix);
QCoro::Task<QString> qxrootApiEffectMixEffectMixItemToJson(LumenLibApiImpl& api, const EffectMixItem& item);
QCoro::Task<std::vector<EffectMixItem>> qxrootApiEffectMixEffectMixList(LumenLibApiImpl& api);
QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixRead(LumenLibApiImpl& api, const QString& id);
QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixReadFromFile(LumenLibApiImpl& api, const QString& path);
QCoro::Task<QString> qxrootApiEffectMixEffectMixToJson(LumenLibApiImpl& api, const EffectMix& mix);
QCoro::Task<void> qxrootApiEffectMixEffectMixWrite(LumenLibApiImpl& api, const EffectMix& mix);
QCoro::Task<void> qxrootApiEffectMixEffectMixWriteToFile(LumenLibApiImpl& api, const EffectMix& mix,
                                                         const QString& path);
QCoro::Task<Layer> qxrootApiEffectMixLayerCreate(LumenLibApiImpl& api);

void cst_api_fill_to_wire_effect_mix(LumenLibApiImplPlatform& platform, const EffectMix& mix,
                                     wire_cst_effect_mix& wire);
wire_cst_effect_mix* cst_encode_box_autoadd_effect_mix(LumenLibApiImplPlatform& platform,
                                                       const EffectMix& mix);
wire_cst_effect_mix_item* cst_encode_box_autoadd_effect_mix_item(LumenLibApiImplPlatform& platform,
                                                                 const EffectMixItem& item);

}  // namespace glowmere::engine
