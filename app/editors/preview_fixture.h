#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/api/fixture_preview_api.h"
#include "editors/frame_scheduler.h"
#include "editors/light_painter.h"
#include "editors/light_strip_texture.h"
#include "editors/shader_instance.h"

namespace glowmere {

// What a strip shows: all optional but the height.
struct PreviewFixtureParams {
  std::optional<engine::EffectColorScheme> colorScheme{};
  std::optional<engine::EffectMix> effectMix{};
  std::optional<engine::Effect> effect{};
  double height = 20;
  // Told of a compile error of the effect.
  std::function<void(const engine::EffectError&)> onError{};
};

// The lights of a strip `width` wide: one per 20 units, less one, and at least one.
std::uint32_t previewLightCount(double width);

// Turns the strip bytes into the texture image, later: `done` receives the n x 10 image.
using LightStripDecoder =
    std::function<void(QObject* context, QByteArray pixels, int lights, std::function<void(QImage)> done)>;

// What a test replaces in a strip.
struct PreviewFixtureSeams {
  // Display frames; the display's 60 Hz when none.
  FrameScheduler* frames = nullptr;
  // Decoding; an image built on the next turn of the event loop when none.
  LightStripDecoder decoder = {};
  // A monotonic clock; the steady clock when none.
  std::function<std::chrono::microseconds()> now = {};
  QString shaderFolder = QStringLiteral(":/shaders");
};

struct PreviewSession;

// One strip of the given width showing, live, what the scheme, mix and effect look like. It owns
// one engine preview sized to the width, made again when the light count, the effect's id or its
// runtime changes; other changes reach the same preview at most once per 100 ms, the last of them
// when the window's timer fires. Re-creations run one at a time and end on the latest wish; every
// engine preview is deleted and released once, also when the strip goes away meanwhile.
class PreviewFixtureFixed : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.preview_fixture";
  static constexpr std::chrono::milliseconds kUpdateInterval{100};

  PreviewFixtureFixed(engine::FixturePreviewApi& engine, PreviewFixtureParams params, double width,
                      PreviewFixtureSeams seams = {}, QWidget* parent = nullptr);
  ~PreviewFixtureFixed() override;

  // The strip handed new fields.
  void setParams(PreviewFixtureParams params, double width);

  const PreviewFixtureParams& params() const { return params_; }
  // Lights of the current engine preview; 0 until the first one is made.
  std::uint32_t lightCount() const { return lightCount_; }
  bool timerPending() const { return timer_.isActive(); }
  // How many times the scheme, mix and effect were sent to the engine.
  int updates() const;
  const QImage& image() const { return image_; }
  const std::shared_ptr<ShaderInstance>& shader() const { return shader_; }
  LightPainter* painter() const { return painter_; }

  QSize sizeHint() const override;

  // Strips, also gone ones, whose engine work has not ended: the last engine preview of a strip
  // is deleted after the strip is gone.
  static int sessionsAlive();

 private:
  friend struct PreviewSession;

  void loadLightPainter();
  void updateNow();
  void onLightData(engine::LightData item);
  void scheduleFrame();
  void onFrame();
  void decodeLights(const engine::LightData& item);
  void bindImage(QImage image, int lights);
  void created(std::uint32_t lights);
  std::chrono::microseconds now() const;

  PreviewFixtureParams params_;
  double width_;
  PreviewFixtureSeams seams_;
  std::unique_ptr<FrameScheduler> ownFrames_;
  std::shared_ptr<PreviewSession> session_;
  std::uint32_t lightCount_ = 0;
  std::chrono::microseconds lastUpdate_;
  QTimer timer_;
  RepaintNotifier frameNotifier_;
  std::shared_ptr<ShaderInstance> shader_;
  LightPainter* painter_ = nullptr;
  QImage image_;
  LightStripTexture texture_;
  std::optional<engine::LightData> pendingItem_;
  bool decoding_ = false;
  bool notifyPending_ = false;
  bool frameScheduled_ = false;
};

// A strip as wide as the space it is given, centred; its PreviewFixtureFixed takes each new width.
class PreviewFixture : public QWidget {
  Q_OBJECT

 public:
  PreviewFixture(engine::FixturePreviewApi& engine, PreviewFixtureParams params,
                 PreviewFixtureSeams seams = {}, QWidget* parent = nullptr);
  void setParams(PreviewFixtureParams params);
  // None until the first layout gives the strip its width.
  PreviewFixtureFixed* fixed() const { return fixed_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  engine::FixturePreviewApi& engine_;
  PreviewFixtureParams params_;
  PreviewFixtureSeams seams_;
  PreviewFixtureFixed* fixed_ = nullptr;
};

}  // namespace glowmere
