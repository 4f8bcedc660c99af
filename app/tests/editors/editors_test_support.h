#pragma once

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>
#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include "editors/frame_scheduler.h"
#include "editors/gl_driver_support.h"
#include "editors/signal_history.h"

#include "bridge/api/signal_data.h"
#include "bridge/api/signal_data_api.h"
#include "bridge/api/transform_api.h"
#include "bridge/overloaded.h"
#include "bridge/port_table.h"
#include "bridge/reply_codec.h"
#include "kit/widgets/dialog_test_support.h"

namespace glowmere::testing {

// The two engine modules the editors take, as mocks.
class MockCurvesEngine : public engine::SignalDataApi, public engine::TransformApi {
 public:
  MOCK_METHOD(engine::LumenStream<engine::SignalData>, qxrootApiSignalDataCreateSignalStream, (), (override));
  MOCK_METHOD(engine::Curve, qxrootApiTransformCurveFromParameters,
              (const engine::CurveParameters& parameters), (override));
  MOCK_METHOD(QCoro::Task<std::vector<engine::Sample>>, qxrootApiTransformCurveInterpolate,
              (const engine::Curve& curve, double start, double end, std::uint32_t sampleCount), (override));
  MOCK_METHOD(engine::CurveType, qxrootApiTransformCurveParametersCurveType,
              (const engine::CurveParameters& parameters), (override));
  MOCK_METHOD(engine::CurveParameters, qxrootApiTransformCurveParametersFromType, (engine::CurveType type),
              (override));
  MOCK_METHOD(QCoro::Task<engine::LayerTransform>, qxrootApiTransformLayerTransformCreate,
              (const engine::CurveParameters& curveParameters), (override));
};

// Display frames that run only when the test says so.
class ManualFrames final : public FrameScheduler {
 public:
  void scheduleFrame(QObject* context, std::function<void()> callback) override {
    callbacks_.emplace_back(QPointer<QObject>(context), std::move(callback));
  }
  int scheduled() const { return static_cast<int>(callbacks_.size()); }
  // Runs the callbacks registered before this frame.
  void runFrame() {
    auto due = std::exchange(callbacks_, {});
    for (auto& [context, callback] : due) {
      if (context) callback();
    }
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> callbacks_;
};

// Decodes that finish only when the test says so.
class ManualDecoder {
 public:
  struct Job {
    QByteArray pixels;
    std::function<void(QImage)> done;
  };

  SignalTextureDecoder decoder() {
    return [this](QObject*, QByteArray pixels, std::function<void(QImage)> done) {
      jobs_.push_back({std::move(pixels), std::move(done)});
      ++started_;
    };
  }
  int started() const { return started_; }
  bool running() const { return !jobs_.empty(); }
  const QByteArray& runningPixels() const { return jobs_.front().pixels; }
  // Finishes the oldest decode with the image of its bytes.
  void complete() {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job.done(QImage(reinterpret_cast<const uchar*>(job.pixels.constData()), 8192, 1, QImage::Format_RGBA8888)
                 .copy());
  }

 private:
  std::deque<Job> jobs_;
  int started_ = 0;
};

// A signal stream that never delivers: items reach the history only through applyItem.
inline engine::LumenStream<engine::SignalData> silentSignalStream() {
  return engine::LumenStream<engine::SignalData>(
      std::make_shared<engine::StreamCore>(engine::PortTable::instance()),
      engine::ReplyCodec<engine::SignalData>{engine::dco_decode_signal_data, engine::decodeEngineError},
      engine::StreamItemErrors::kSkip);
}

// A history whose frames and decodes the test drives, its stream silent.
struct DrivenHistory {
  ::testing::NiceMock<MockCurvesEngine> engine;
  ManualFrames frames;
  ManualDecoder decodes;

  DrivenHistory() {
    ON_CALL(engine, qxrootApiSignalDataCreateSignalStream()).WillByDefault([] {
      return silentSignalStream();
    });
  }
  SignalHistoryState::Seams seams() { return {.frames = &frames, .decoder = decodes.decoder()}; }
  // Frames and decodes until nothing is left to do.
  void settle() {
    while (frames.scheduled() > 0 || decodes.running()) {
      frames.runFrame();
      while (decodes.running()) decodes.complete();
    }
  }
};

inline engine::FourBandEq bands(double high, double midHigh, double midLow, double low) {
  return {high, midHigh, midLow, low};
}

// An analysis frame with every band at `instant` over a normaliser of 100.
inline engine::SignalData signalItem(engine::FourBandEq instant, bool beat = false, bool downbeat = false) {
  engine::SignalData item;
  item.instant = instant;
  item.normaliser = bands(100, 100, 100, 100);
  if (beat) item.beats = {1};
  if (downbeat) item.downbeats = {1};
  return item;
}

// Engine samples of a curve as the stand-in gives them, without the engine: 100 samples from
// t = 0 to 1, joining the keys by straight lines and level beyond the end keys.
inline std::vector<engine::Sample> linearSamples(const engine::Curve& curve) {
  const std::vector<engine::Key>& keys = curve.field0();
  std::vector<engine::Sample> samples;
  for (int i = 0; i < 100; ++i) {
    const double t = i / 99.0;
    double value = keys.empty() ? 0 : keys.front().value;
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
      if (t >= keys[k].t && t <= keys[k + 1].t && keys[k + 1].t > keys[k].t) {
        value = keys[k].value +
                (keys[k + 1].value - keys[k].value) * (t - keys[k].t) / (keys[k + 1].t - keys[k].t);
        break;
      }
      if (t > keys[k + 1].t) value = keys[k + 1].value;
    }
    samples.push_back({t, value});
  }
  return samples;
}

inline QCoro::Task<std::vector<engine::Sample>> sampledNow(std::vector<engine::Sample> samples) {
  co_return samples;
}

// Answers when the gate opens and marks `answered` as it does.
inline QCoro::Task<std::vector<engine::Sample>> sampledWhenOpen(Gate* gate,
                                                                std::vector<engine::Sample> samples,
                                                                bool* answered) {
  co_await qCoro(gate, &Gate::opened);
  *answered = true;
  co_return samples;
}

// The curve operations of the engine, answered at once: samples by linearSamples, the curve
// of filter parameters as a line from (0, min) to (1, max).
inline void answerCurvesAtOnce(MockCurvesEngine& engine) {
  using ::testing::_;
  ON_CALL(engine, qxrootApiTransformCurveInterpolate(_, 0.0, 1.0, 100u))
      .WillByDefault([](const engine::Curve& curve, double, double, std::uint32_t) {
        return sampledNow(linearSamples(curve));
      });
  ON_CALL(engine, qxrootApiTransformCurveParametersCurveType(_))
      .WillByDefault([](const engine::CurveParameters& parameters) {
        constexpr engine::CurveType byTag[] = {engine::CurveType::custom, engine::CurveType::lowPass,
                                               engine::CurveType::highPass, engine::CurveType::bandPass};
        return byTag[parameters.tag()];
      });
  ON_CALL(engine, qxrootApiTransformCurveFromParameters(_))
      .WillByDefault([](const engine::CurveParameters& p) {
        return std::visit(
            engine::Overloaded{[](const engine::CurveParameters_Custom&) { return engine::Curve(); },
                               [](const auto& filter) {
                                 return engine::Curve(
                                     {engine::Key{0, filter.min, engine::Interpolation::linear()},
                                      engine::Key{1, filter.max, engine::Interpolation::linear()}});
                               }},
            p.variant());
      });
}

// Pointer input as the toolkit delivers it, at real-valued positions.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace glowmere::testing
