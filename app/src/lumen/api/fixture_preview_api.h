#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

#include "src/lumen/api/fixture_preview.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_preview`, one member each. LumenLibApiImpl calls the engine
// for them; a page model that needs no other module takes this interface.
class FixturePreviewApi {
 public:
  virtual ~FixturePreviewApi() = default;

  virtual QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewSetColorScheme(
      FixturePreview& preview, const EffectColorScheme& scheme) = 0;
  virtual QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffectMix(FixturePreview& preview,
                                                                              const EffectMix& mix) = 0;
  virtual QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffect(FixturePreview& preview,
                                                                           const Effect& effect) = 0;
  virtual LumenStream<LightData> qxrootApiFixturePreviewFixturePreviewStream(FixturePreview& preview) = 0;
  virtual QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewDelete(FixturePreview& preview) = 0;
  virtual QCoro::Task<std::shared_ptr<FixturePreview>> qxrootApiFixturePreviewFixturePreviewCreate(
      std::uint32_t lightCount) = 0;
};

}  // namespace glowmere::engine
