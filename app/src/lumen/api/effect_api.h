/*
 * Gives callers an abstract view of the effect operations, so that they depend on signatures and
 * not on how a call is carried out. The return type tells how a result arrives: a bare value is
 * ready on return, a QCoro::Task is awaited for its single result, and a LumenStream delivers
 * items over time.
 */
#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "src/lumen/api/effect.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `effect`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class EffectApi {
 public:
  virtual ~EffectApi() = default;

  virtual Effect qxrootApiEffectEffectCreate() = 0;
  virtual QCoro::Task<std::vector<EffectItem>> qxrootApiEffectEffectList() = 0;
  // Takes the id by reference, so a caller that keeps the task before awaiting it must keep the
  // string alive too.
  virtual QCoro::Task<Effect> qxrootApiEffectEffectRead(const QString& id) = 0;
  virtual QCoro::Task<void> qxrootApiEffectEffectDeleteById(const QString& id) = 0;
  virtual QCoro::Task<Effect> qxrootApiEffectEffectReadFromFile(const QString& fileName) = 0;
  virtual QCoro::Task<void> qxrootApiEffectEffectWrite(const Effect& effect) = 0;
  virtual QCoro::Task<void> qxrootApiEffectEffectWriteToFile(const Effect& effect,
                                                             const QString& fileName) = 0;
  virtual QCoro::Task<QString> qxrootApiEffectEffectToJson(const Effect& effect) = 0;
  virtual QCoro::Task<Effect> qxrootApiEffectEffectEmbed(const Effect& effect) = 0;
  virtual QString qxrootApiEffectEffectGetDataDocumentation(const Effect& effect,
                                                            const EffectColorScheme& scheme) = 0;
  virtual QCoro::Task<QString> qxrootApiEffectEffectItemToJson(const EffectItem& item) = 0;
  virtual LumenStream<EffectError> qxrootApiEffectCreateEffectErrorStream() = 0;
  // Both numbers of the pair have the same type and no names, so a caller can tell them apart only
  // by position.
  virtual QCoro::Task<std::pair<std::int64_t, std::int64_t>> qxrootApiEffectEffectUpdateEmbeddedInstances(
      const Effect& effect) = 0;
};

}  // namespace glowmere::engine
