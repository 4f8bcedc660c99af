#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <utility>

#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/transform_api.h"
#include "pages/common/unawaited_task.h"

// The engine modules the effect-mix panes call.
namespace glowmere {

struct EffectMixEngine {
  engine::EffectApi& effects;
  engine::EffectColorApi& colors;
  engine::TransformApi& transforms;
  engine::EffectMixApi& mixes;
};

inline constexpr const char* kEffectMixLoggerName = "glowmere.effect_mix";

// Runs an operation of the panes that nobody awaits; its failure is logged under the panes' logger.
inline void runEffectMixTask(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(kEffectMixLoggerName), QString::fromUtf8(operation));
}

}  // namespace glowmere
