/*
 * Asks the engine for curve samples in a coroutine and publishes a reply only if no newer request
 * has started since.
 */
#include "editors/curve_sampler.h"

#include <QPointer>

#include <exception>

#include "logging/logger.h"

namespace glowmere {

CurveSampler::CurveSampler(engine::TransformApi& engine, QString loggerName, QObject* parent)
    : QObject(parent), engine_(engine), loggerName_(std::move(loggerName)) {}

void CurveSampler::sample(const engine::Curve& curve) {
  // Two quick calls take generations 1 and 2; the reply to 1 then finds generation_ at 2 and is
  // dropped.
  request(curve, ++generation_);
}

QCoro::Task<> CurveSampler::request(engine::Curve curve, std::uint64_t generation) {
  // The sampler may be destroyed while the engine call is suspended, so this pointer is checked
  // before a member is touched again.
  QPointer<CurveSampler> self(this);
  std::vector<engine::Sample> samples;
  try {
    samples = co_await engine_.qxrootApiTransformCurveInterpolate(curve, 0.0, 1.0, kSampleCount);
  } catch (const std::exception& failure) {
    if (self) {
      logging::Logger(loggerName_)
          .log(logging::log_levels::kWarning,
               QStringLiteral("Sampling a curve failed: ") + QString::fromUtf8(failure.what()));
    }
    co_return;
  }
  if (!self || generation != generation_) co_return;
  samples_ = std::move(samples);
  emit samplesChanged();
}

}  // namespace glowmere
