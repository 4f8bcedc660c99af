#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "bridge/api/transform.h"
#include "bridge/api/transform_api.h"

namespace glowmere {

// The engine's samples of the curve a control shows: 100 between t = 0 and t = 1. The previous
// samples stay until the reply arrives; a reply overtaken by a newer request is dropped, so the
// samples never go back to an older curve.
class CurveSampler : public QObject {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kSampleCount = 100;

  CurveSampler(engine::TransformApi& engine, QString loggerName, QObject* parent = nullptr);

  // Starts sampling `curve` without waiting for it.
  void sample(const engine::Curve& curve);
  const std::vector<engine::Sample>& samples() const { return samples_; }

 signals:
  void samplesChanged();

 private:
  QCoro::Task<> request(engine::Curve curve, std::uint64_t generation);

  engine::TransformApi& engine_;
  QString loggerName_;
  std::vector<engine::Sample> samples_;
  std::uint64_t generation_ = 0;
};

}  // namespace glowmere
