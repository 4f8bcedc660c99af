#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

#include "src/lumen/api/effect_mix.h"

namespace glowmere::engine {

// The operations of the engine module `effect_mix`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class EffectMixApi {
 public:
  virtual ~EffectMixApi() = default;

  virtual EffectMix qxrootApiEffectMixEffectMixCreate() = 0;
  virtual QCoro::Task<void> qxrootApiEffectMixEffectMixDeleteById(const QString& id) = 0;
  virtual EffectMix qxrootApiEffectMixEffectMixDuplicate(const EffectMix& mix) = 0;
  virtual QCoro::Task<QString> qxrootApiEffectMixEffectMixItemToJson(const EffectMixItem& item) = 0;
  virtual QCoro::Task<std::vector<EffectMixItem>> qxrootApiEffectMixEffectMixList() = 0;
  virtual QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixRead(const QString& id) = 0;
  virtual QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixReadFromFile(const QString& path) = 0;
  virtual QCoro::Task<QString> qxrootApiEffectMixEffectMixToJson(const EffectMix& mix) = 0;
  virtual QCoro::Task<void> qxrootApiEffectMixEffectMixWrite(const EffectMix& mix) = 0;
  virtual QCoro::Task<void> qxrootApiEffectMixEffectMixWriteToFile(const EffectMix& mix,
                                                                   const QString& path) = 0;
  virtual QCoro::Task<Layer> qxrootApiEffectMixLayerCreate() = 0;
};

}  // namespace glowmere::engine
