#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/api/signal_data_api.h"
#include "bridge/api/transform.h"
#include "bridge/lumen_stream.h"
#include "editors/frame_scheduler.h"
#include "editors/repaint_notifier.h"
#include "editors/shader_instance.h"
#include "kit/data/signal_texture.h"

namespace glowmere {

// Turns the working bytes into the texture image, later: `done` receives the 8192 x 1 RGBA image.
using SignalTextureDecoder =
    std::function<void(QObject* context, QByteArray pixels, std::function<void(QImage)> done)>;

// What a test replaces in a signal history.
struct SignalHistorySeams {
  // Display frames; the display's 60 Hz when none.
  FrameScheduler* frames = nullptr;
  // Decoding; an image built on the next turn of the event loop when none.
  SignalTextureDecoder decoder = {};
  QString shaderFolder = QStringLiteral(":/shaders");
};

// The recent audio analysis of the whole application: listens to the engine's signal stream,
// keeps the last 1,024 frames of eight series as texture pixels, decodes them into an image at
// most once per display frame and binds the image to the shaders of the signal graph and of the
// six equaliser graphs (one per averaging option).
class SignalHistoryState : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.signal_history";

  using Seams = SignalHistorySeams;

  explicit SignalHistoryState(engine::SignalDataApi& engine, Seams seams = {}, QObject* parent = nullptr);
  ~SignalHistoryState() override;

  // True once the first image is bound; never cleared.
  bool ready() const { return ready_; }
  RepaintNotifier& notifier() { return notifier_; }
  // The sample counter of the last item, 0 before any.
  std::int64_t sampleCounter() const;

  // None until ready; else the signal-graph shader with uniforms 0 and 1 set to the size.
  std::shared_ptr<ShaderInstance> getSignalGraphShader(QSizeF size);
  // None until ready; else the equaliser shader of `option` with uniforms 0 and 1 set to the
  // size and uniform 3 to the band of `binding` (eqLow for any binding that is not a band).
  std::shared_ptr<ShaderInstance> getEqGraphShader(const engine::Binding& binding,
                                                   engine::EqBindingOption option, QSizeF size);

  // What the stream listener does with each item. Ignored until the seven shaders exist.
  void applyItem(const engine::SignalData& item);
  const SignalTexture& texture() const { return texture_; }

 signals:
  // The ready flag was set.
  void becameReady();

 private:
  void init();
  void scheduleUpdate();
  void onFrame();
  void decodeTexture();
  void bindImage(QImage image);

  engine::SignalDataApi& engine_;
  Seams seams_;
  std::unique_ptr<FrameScheduler> ownFrames_;
  RepaintNotifier notifier_;
  std::shared_ptr<ShaderInstance> signalGraphShader_;
  std::array<std::shared_ptr<ShaderInstance>, 6> eqShaders_;
  std::optional<engine::SignalData> lastItem_;
  std::optional<engine::StreamSubscription> subscription_;
  SignalTexture texture_;
  QImage image_;
  QByteArray staging_;
  bool ready_ = false;
  bool pending_ = false;
  bool decoding_ = false;
  bool notifyPending_ = false;
  bool frameScheduled_ = false;
};

// The holder placed once around the application's routes; controls below it reach the state with
// SignalHistory::of.
class SignalHistory : public QWidget {
  Q_OBJECT

 public:
  SignalHistory(QWidget* child, engine::SignalDataApi& engine, SignalHistoryState::Seams seams = {},
                QWidget* parent = nullptr);

  // The state of the nearest holder at or above `widget`; none without one.
  static SignalHistoryState* of(const QWidget* widget);

  SignalHistoryState& state() { return *state_; }

 private:
  SignalHistoryState* state_;
};

}  // namespace glowmere
