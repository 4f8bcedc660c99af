/*
 * Keeps an engine preview in step with a strip's width and parameters and draws the light data it
 * streams back. The strip stores the wanted shape and values in a shared session, whose coroutines
 * create, update and delete engine previews and keep the session alive until they end, even past
 * the strip. Light data goes through one pending slot, a decoder and a shader image to the
 * painter, paced by display frames. The outer widget makes the strip on its first resize and then
 * passes parameters and widths on to it.
 */
#include "editors/preview_fixture.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <cmath>
#include <exception>
#include <utility>

#include "bridge/listener_failure.h"
#include "logging/logger.h"

namespace glowmere {

namespace {

// What decides whether the engine preview must be made again.
struct PreviewShape {
  std::uint32_t lights = 0;
  std::optional<QString> effectId;
  std::optional<engine::EffectRuntime> runtime;
  bool operator==(const PreviewShape&) const = default;
};

// The scheme and the mix are left out, so a change of either updates the existing preview instead
// of replacing it.
PreviewShape shapeOf(std::uint32_t lights, const PreviewFixtureParams& params) {
  if (!params.effect) return {lights, std::nullopt, std::nullopt};
  return {lights, params.effect->id(), params.effect->runtime()};
}

void warn(const QString& message, const std::exception_ptr& failure) {
  logging::Logger(QString::fromUtf8(PreviewFixtureFixed::kLoggerName))
      .log(logging::log_levels::kWarning, message, engine::logErrorOf(failure));
}

int liveSessions = 0;

// The context object ties the call to the strip: if the strip is destroyed before the next turn,
// the timer drops the call and `done` does not run.
void decodeFixtureOnNextTurn(QObject* context, QByteArray pixels, int lights,
                             std::function<void(QImage)> done) {
  QTimer::singleShot(0, context, [pixels = std::move(pixels), lights, done = std::move(done)] {
    done(LightStripTexture::decode(pixels, lights));
  });
}

}  // namespace

// A width of 400 gives 20 - 1 = 19 lights; a width of 30 gives 1 - 1 = 0, which is raised to 1.
std::uint32_t previewLightCount(double width) {
  const double lights = std::floor(width / 20) - 1;
  return lights < 1 ? 1u : static_cast<std::uint32_t>(lights);
}

// The engine side of a strip, which outlives the strip until its last engine preview is gone:
// one loop at a time deletes and makes previews until the one that exists is the one wanted.
struct PreviewSession {
  explicit PreviewSession(engine::FixturePreviewApi& api) : engine(api) { ++liveSessions; }
  ~PreviewSession() { --liveSessions; }
  PreviewSession(const PreviewSession&) = delete;
  PreviewSession& operator=(const PreviewSession&) = delete;

  // Held by reference and used after the strip is gone, so the engine API must outlive the
  // session, not just the strip.
  engine::FixturePreviewApi& engine;
  QPointer<PreviewFixtureFixed> strip;
  // None once the strip is gone: then the loop ends with no preview.
  std::optional<PreviewShape> wanted;
  // The shape `preview` was made with; set and cleared together with it.
  std::optional<PreviewShape> current;
  std::shared_ptr<engine::FixturePreview> preview;
  std::optional<engine::StreamSubscription> subscription;
  // The values the next update sends.
  PreviewFixtureParams params;
  bool converging = false;
  int updates = 0;

  static QCoro::Task<> converge(std::shared_ptr<PreviewSession> session);
  static QCoro::Task<> update(std::shared_ptr<PreviewSession> session);
  static QCoro::Task<> remove(std::shared_ptr<PreviewSession> session);
};

// Each pass takes one step, deleting or creating, and then compares again, because the wish can
// change during any await. The session is taken by value so that the coroutine keeps it alive once
// the strip has let go.
QCoro::Task<> PreviewSession::converge(std::shared_ptr<PreviewSession> session) {
  // A loop already running reads `wanted` afresh on each pass, so a second caller only has to
  // store its wish. Two loops at once could each create a preview, and one would be lost.
  if (session->converging) co_return;
  session->converging = true;
  try {
    while (true) {
      if (session->preview && session->current == session->wanted) break;
      if (session->preview) {
        co_await remove(session);
        continue;
      }
      if (!session->wanted) break;
      const PreviewShape shape = *session->wanted;
      std::shared_ptr<engine::FixturePreview> made =
          co_await session->engine.qxrootApiFixturePreviewFixturePreviewCreate(shape.lights);
      // Stored before the wish is checked again, so that a preview which became outdated during
      // the creation is found and deleted by the next pass.
      session->preview = made;
      session->current = shape;
      if (session->strip) {
        QPointer<PreviewFixtureFixed> strip = session->strip;
        session->subscription.emplace(
            session->engine.qxrootApiFixturePreviewFixturePreviewStream(*made).listen(
                QString::fromUtf8(PreviewFixtureFixed::kLoggerName),
                [strip](engine::LightData item) {
                  if (strip) strip->onLightData(std::move(item));
                },
                // The stream logs its failure under the listener's name.
                [](const std::exception_ptr&) {}));
      }
      // The wish changed or the strip went away during the creation: sending values would be
      // wasted, as the next pass removes this preview.
      if (session->wanted != shape) continue;
      co_await update(session);
      // The wish may also change during the update; then nothing is reported here and the next
      // pass replaces the preview.
      if (session->strip && session->current == session->wanted) session->strip->created(shape.lights);
    }
  } catch (...) {
    warn(QStringLiteral("Failed to create the fixture preview"), std::current_exception());
  }
  // Reached after a failure too; otherwise each later call would return at once and no preview
  // would be made or deleted again.
  session->converging = false;
}

// Sends scheme, mix and effect in that order, each in its own try block, so a failure of one does
// not hold back the next. Before each step it checks that its preview is still the session's,
// since `remove` may have taken it during an await.
QCoro::Task<> PreviewSession::update(std::shared_ptr<PreviewSession> session) {
  const std::shared_ptr<engine::FixturePreview> preview = session->preview;
  // Without a preview the values simply wait in `params`; `converge` sends them once it has made
  // one.
  if (!preview) co_return;
  ++session->updates;
  // Copied because the strip may store newer values in the session while an engine call is
  // awaited.
  const PreviewFixtureParams params = session->params;
  if (params.colorScheme && session->preview == preview) {
    try {
      co_await session->engine.qxrootApiFixturePreviewFixturePreviewSetColorScheme(*preview,
                                                                                   *params.colorScheme);
    } catch (...) {
      warn(QStringLiteral("Failed to set the color scheme"), std::current_exception());
    }
  }
  if (params.effectMix && session->preview == preview) {
    try {
      co_await session->engine.qxrootApiFixturePreviewFixturePreviewRunEffectMix(*preview, *params.effectMix);
    } catch (...) {
      warn(QStringLiteral("Failed to start effect mix"), std::current_exception());
    }
  }
  if (params.effect && session->preview == preview) {
    std::exception_ptr failure;
    try {
      co_await session->engine.qxrootApiFixturePreviewFixturePreviewRunEffect(*preview, *params.effect);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const engine::EffectError& error) {
        // A compile error goes to the owner's callback, and only while the strip exists; other
        // failures are logged.
        if (!error.as<engine::EffectError_CompileError>()) {
          warn(QStringLiteral("Failed to start effect"), failure);
        } else if (session->strip && params.onError) {
          params.onError(error);
        }
      } catch (...) {
        warn(QStringLiteral("Failed to start effect"), failure);
      }
    }
  }
}

// Needs a preview to be present, as `converge` checks before calling.
QCoro::Task<> PreviewSession::remove(std::shared_ptr<PreviewSession> session) {
  // Taken out of the session before the first await, so an update in progress sees that its
  // preview is gone and skips its remaining steps.
  const std::shared_ptr<engine::FixturePreview> preview = std::exchange(session->preview, nullptr);
  session->current.reset();
  std::optional<engine::StreamSubscription> subscription = std::exchange(session->subscription, std::nullopt);
  try {
    co_await session->engine.qxrootApiFixturePreviewFixturePreviewDelete(*preview);
  } catch (...) {
    warn(QStringLiteral("Failed to delete the fixture preview"), std::current_exception());
  }
  // Runs even when the engine's delete failed, so the stream and the handle are still let go.
  if (subscription) subscription->cancel();
  preview->dispose();
  // Drops light data of the deleted preview that is still waiting for a frame.
  if (session->strip) session->strip->pendingItem_.reset();
}

PreviewFixtureFixed::PreviewFixtureFixed(engine::FixturePreviewApi& engine, PreviewFixtureParams params,
                                         double width, PreviewFixtureSeams seams, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      width_(width),
      seams_(std::move(seams)),
      session_(std::make_shared<PreviewSession>(engine)) {
  if (!seams_.frames) {
    ownFrames_ = std::make_unique<DisplayFrameScheduler>();
    seams_.frames = ownFrames_.get();
  }
  if (!seams_.decoder) seams_.decoder = decodeFixtureOnNextTurn;
  if (!seams_.now) {
    seams_.now = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch());
    };
  }
  // Needs the clock chosen above, so it cannot move before the defaults are filled in.
  lastUpdate_ = now();
  timer_.setSingleShot(true);
  timer_.setInterval(kUpdateInterval);
  connect(&timer_, &QTimer::timeout, this, [this] {
    lastUpdate_ = now();
    session_->params = params_;
    PreviewSession::update(session_);
  });
  setFixedSize(static_cast<int>(width_), static_cast<int>(params_.height));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // The session must be complete before `converge` is called, because the coroutine runs at once
  // up to its first suspension.
  session_->strip = this;
  session_->params = params_;
  loadLightPainter();
  session_->wanted = shapeOf(previewLightCount(width_), params_);
  PreviewSession::converge(session_);
}

PreviewFixtureFixed::~PreviewFixtureFixed() {
  timer_.stop();
  // Cleared by hand because a QPointer empties only later, in the base class destructor, and the
  // session must not call into a strip that is being destroyed.
  session_->strip = nullptr;
  session_->wanted.reset();
  PreviewSession::converge(session_);
}

// A shader that cannot be read leaves `shader_` null: the strip goes on receiving and decoding
// light data but never gets a painter.
void PreviewFixtureFixed::loadLightPainter() {
  try {
    shader_ = std::make_shared<ShaderInstance>(
        loadShaderAsset(seams_.shaderFolder, QStringLiteral("light_strip_preview.frag"), 4));
  } catch (const std::exception&) {
    warn(QStringLiteral("The fixture preview has no shader"), std::current_exception());
  }
}

void PreviewFixtureFixed::setParams(PreviewFixtureParams params, double width) {
  const PreviewFixtureParams old = std::exchange(params_, std::move(params));
  if (width != width_ || old.height != params_.height) {
    width_ = width;
    setFixedSize(static_cast<int>(width_), static_cast<int>(params_.height));
  }
  // A new width does not always mean a new preview: 400 and 419 both give 19 lights, while 420
  // gives 20.
  const PreviewShape shape = shapeOf(previewLightCount(width_), params_);
  // Compared with the latest wish, not the preview that exists: a wish made while a re-creation
  // runs is where that re-creation ends.
  if (shape != session_->wanted) {
    // Light count, effect id or runtime changed: a new engine preview, which ends with a full
    // update.
    timer_.stop();
    session_->params = params_;
    session_->wanted = shape;
    PreviewSession::converge(session_);
    return;
  }
  if (params_.effect == old.effect && params_.effectMix == old.effectMix &&
      params_.colorScheme == old.colorScheme) {
    return;
  }
  if (now() - lastUpdate_ > std::chrono::microseconds(kUpdateInterval) && !timer_.isActive()) {
    updateNow();
    return;
  }
  // Starting a running timer restarts it: with an update at 0 ms and changes at 30 and 60 ms, one
  // update goes out at about 160 ms with the values of the last change.
  timer_.start();
}

void PreviewFixtureFixed::updateNow() {
  lastUpdate_ = now();
  session_->params = params_;
  PreviewSession::update(session_);
}

int PreviewFixtureFixed::sessionsAlive() {
  return liveSessions;
}

int PreviewFixtureFixed::updates() const {
  return session_->updates;
}

// Creation ended with a full update, so the 100 ms window starts again from here.
void PreviewFixtureFixed::created(std::uint32_t lights) {
  lightCount_ = lights;
  lastUpdate_ = now();
}

std::chrono::microseconds PreviewFixtureFixed::now() const {
  return seams_.now();
}

QSize PreviewFixtureFixed::sizeHint() const {
  return {static_cast<int>(width_), static_cast<int>(params_.height)};
}

// Newer data overwrites data still waiting, so a slow display or decoder skips items instead of
// queueing them.
void PreviewFixtureFixed::onLightData(engine::LightData item) {
  pendingItem_ = std::move(item);
  scheduleFrame();
}

void PreviewFixtureFixed::scheduleFrame() {
  if (frameScheduled_) return;
  frameScheduled_ = true;
  seams_.frames->scheduleFrame(this, [this] {
    // Reset before `onFrame`, which may itself lead to a request for the next frame.
    frameScheduled_ = false;
    onFrame();
  });
}

void PreviewFixtureFixed::onFrame() {
  // One decode runs at a time; data arriving meanwhile stays pending until the frame that
  // `bindImage` requests.
  if (pendingItem_ && !decoding_) {
    decoding_ = true;
    const engine::LightData item = *std::exchange(pendingItem_, std::nullopt);
    decodeLights(item);
  }
  if (notifyPending_) {
    notifyPending_ = false;
    frameNotifier_.notify();
  }
}

void PreviewFixtureFixed::decodeLights(const engine::LightData& item) {
  const int lights = static_cast<int>(item.colors.size());
  const QByteArray& pixels = texture_.write(item.colors);
  QPointer<PreviewFixtureFixed> self(this);
  seams_.decoder(this, pixels, lights, [self, lights](QImage image) {
    // A strip gone during the decode binds nothing; the image goes with this call.
    if (self) self->bindImage(std::move(image), lights);
  });
}

// Ends the decode and asks for one more frame, which tells the painter to repaint and starts on
// any data that arrived meanwhile.
void PreviewFixtureFixed::bindImage(QImage image, int lights) {
  image_ = std::move(image);
  if (shader_) {
    shader_->setImageSampler(image_);
    // The shader was loaded with 4 uniforms, so 2 and 3 are its last valid indexes; `setFloat`
    // throws beyond them.
    shader_->setFloat(2, static_cast<float>(lights));
    shader_->setFloat(3, static_cast<float>(LightStripTexture::kRows));
    // Made with the first image, so the painter never exists without something to show.
    if (!painter_) {
      painter_ = new LightPainter(shader_, &frameNotifier_);
      layout()->addWidget(painter_);
    }
  }
  decoding_ = false;
  notifyPending_ = true;
  scheduleFrame();
}

PreviewFixture::PreviewFixture(engine::FixturePreviewApi& engine, PreviewFixtureParams params,
                               PreviewFixtureSeams seams, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)), seams_(std::move(seams)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

// Before the first resize the parameters are only kept; the strip is then made with the latest
// ones.
void PreviewFixture::setParams(PreviewFixtureParams params) {
  params_ = std::move(params);
  if (fixed_) fixed_->setParams(params_, width());
}

void PreviewFixture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The strip is made once its width is known, so no engine preview is made for a guessed one.
  if (!fixed_) {
    fixed_ = new PreviewFixtureFixed(engine_, params_, event->size().width(), seams_);
    layout()->addWidget(fixed_);
    layout()->setAlignment(fixed_, Qt::AlignCenter);
    return;
  }
  fixed_->setParams(params_, event->size().width());
}

QSize PreviewFixture::sizeHint() const {
  return {400, static_cast<int>(params_.height)};
}

QSize PreviewFixture::minimumSizeHint() const {
  // The default would be the layout's minimum, which is the strip's fixed width, and would keep
  // this widget from becoming narrower again.
  return {1, static_cast<int>(params_.height)};
}

}  // namespace glowmere
