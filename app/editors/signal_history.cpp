/*
 * Carries each item of the engine's stream to the shaders. applyItem puts it into the working
 * texture and asks for a display frame; onFrame has a snapshot of the bytes decoded; bindImage
 * hands the finished image to the shaders and asks for one more frame, on which the views are
 * notified. The flags merge whatever arrives in between, so one decode runs at a time and items
 * that come during it share the next one.
 */
#include "editors/signal_history.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

#include "kit/widgets/nearest_ancestor.h"
#include "logging/logger.h"

namespace glowmere {

namespace {

// Four bytes make one RGBA pixel: 1,024 frames times eight series give 8192 pixels in a single
// row.
constexpr int kTextureWidth = static_cast<int>(SignalTexture::kBytes / 4);
constexpr float kFrames = SignalTexture::kFrames;
constexpr float kSeries = SignalTexture::kSeries;

void decodeSignalOnNextTurn(QObject* context, QByteArray pixels, std::function<void(QImage)> done) {
  // `context` is the timer's receiver, so Qt drops the call if that object is destroyed before the
  // next turn.
  QTimer::singleShot(0, context, [pixels = std::move(pixels), done = std::move(done)] {
    // A QImage built over a buffer does not own it; copy() gives it its own pixels, since the byte
    // array goes away with this lambda.
    done(QImage(reinterpret_cast<const uchar*>(pixels.constData()), kTextureWidth, 1, QImage::Format_RGBA8888)
             .copy());
  });
}

// Uniform 3 of an equaliser shader: the texture channel of the binding's band.
float bandOf(const engine::Binding& binding) {
  switch (binding.tag()) {
    case 2:  // eqHigh
      return 0;
    case 3:  // eqMidHigh
      return 1;
    case 4:  // eqMidLow
      return 2;
    default:  // eqLow and every binding that is not a band
      return 3;
  }
}

}  // namespace

SignalHistoryState::SignalHistoryState(engine::SignalDataApi& engine, Seams seams, QObject* parent)
    : QObject(parent), engine_(engine), seams_(std::move(seams)) {
  // A scheduler passed in stays with the caller; only the fallback is owned here.
  if (!seams_.frames) {
    ownFrames_ = std::make_unique<DisplayFrameScheduler>();
    seams_.frames = ownFrames_.get();
  }
  if (!seams_.decoder) seams_.decoder = decodeSignalOnNextTurn;
  // Sized once, because decodeTexture copies a fixed kBytes into it.
  staging_.resize(static_cast<qsizetype>(SignalTexture::kBytes));
  init();
}

SignalHistoryState::~SignalHistoryState() = default;

void SignalHistoryState::init() {
  try {
    const auto signalGraph = loadShaderAsset(seams_.shaderFolder, QStringLiteral("signal_graph.frag"), 6);
    signalGraphShader_ = std::make_shared<ShaderInstance>(signalGraph);
    signalGraphShader_->setFloat(2, kFrames);
    signalGraphShader_->setFloat(3, SignalTexture::kLevelSeries);
    signalGraphShader_->setFloat(4, SignalTexture::kBeatSeries);
    signalGraphShader_->setFloat(5, kSeries);
    const auto eqGraph = loadShaderAsset(seams_.shaderFolder, QStringLiteral("eq_graph.frag"), 6);
    // One instance per averaging option, all from the same asset: uniform 4 holds the option's
    // index, 0 to 5.
    for (std::size_t option = 0; option < eqShaders_.size(); ++option) {
      auto shader = std::make_shared<ShaderInstance>(eqGraph);
      shader->setFloat(2, kFrames);
      // A starting size only; getEqGraphShader overwrites uniforms 0 and 1 on each request.
      shader->setFloat(0, 500);
      shader->setFloat(1, 300);
      shader->setFloat(4, static_cast<float>(option));
      shader->setFloat(5, kSeries);
      eqShaders_[option] = std::move(shader);
    }
  } catch (const std::exception& failure) {
    // Without its shaders the history never opens the stream and never becomes ready.
    logging::Logger(QString::fromUtf8(kLoggerName))
        .log(logging::log_levels::kWarning,
             QStringLiteral("The signal history has no shaders: ") + QString::fromUtf8(failure.what()));
    return;
  }
  subscription_.emplace(engine_.qxrootApiSignalDataCreateSignalStream().listen(
      QString::fromUtf8(kLoggerName), [this](engine::SignalData item) { applyItem(item); },
      // The stream logs a failed item under this listener's name and goes on.
      [](const std::exception_ptr&) {}));
}

std::int64_t SignalHistoryState::sampleCounter() const {
  return lastItem_ ? static_cast<std::int64_t>(lastItem_->sampleCounter) : 0;
}

void SignalHistoryState::applyItem(const engine::SignalData& item) {
  if (!signalGraphShader_) return;
  texture_.apply(item);
  lastItem_ = item;
  // Three items before the next frame still mean one decode, as the texture already holds all
  // three.
  pending_ = true;
  scheduleUpdate();
}

void SignalHistoryState::scheduleUpdate() {
  if (frameScheduled_) return;
  frameScheduled_ = true;
  seams_.frames->scheduleFrame(this, [this] {
    // Cleared before onFrame runs, so that a decoder which finishes at once can schedule the next
    // frame from bindImage.
    frameScheduled_ = false;
    onFrame();
  });
}

void SignalHistoryState::onFrame() {
  // An item that arrives during a decode leaves pending_ set; the frame requested by bindImage
  // picks it up.
  if (pending_ && !decoding_) {
    pending_ = false;
    decoding_ = true;
    decodeTexture();
  }
  if (notifyPending_) {
    notifyPending_ = false;
    notifier_.notify();
  }
}

// The decoder gets the array by value. Qt's implicit sharing makes the next write detach if a
// decoder still holds the earlier bytes.
void SignalHistoryState::decodeTexture() {
  // A stable snapshot: later items keep shifting the working bytes while the decode runs.
  std::memcpy(staging_.data(), texture_.bytes().data(), SignalTexture::kBytes);
  QPointer<SignalHistoryState> self(this);
  seams_.decoder(this, staging_, [self](QImage image) {
    // A holder gone during the decode binds nothing; the image goes with this call.
    if (!self) return;
    self->bindImage(std::move(image));
  });
}

void SignalHistoryState::bindImage(QImage image) {
  image_ = std::move(image);
  signalGraphShader_->setImageSampler(image_);
  for (const auto& shader : eqShaders_) shader->setImageSampler(image_);
  decoding_ = false;
  notifyPending_ = true;
  if (!ready_) {
    // Set before the signal goes out, so a slot asking for a shader already receives one.
    ready_ = true;
    emit becameReady();
  }
  // This frame delivers the notification and starts the decode of any items that waited.
  scheduleUpdate();
}

// Callers share one instance, so the size holds only until the next call: fetch the shader right
// before drawing with it.
std::shared_ptr<ShaderInstance> SignalHistoryState::getSignalGraphShader(QSizeF size) {
  if (!ready_) return nullptr;
  signalGraphShader_->setFloat(0, static_cast<float>(size.width()));
  signalGraphShader_->setFloat(1, static_cast<float>(size.height()));
  return signalGraphShader_;
}

std::shared_ptr<ShaderInstance> SignalHistoryState::getEqGraphShader(const engine::Binding& binding,
                                                                     engine::EqBindingOption option,
                                                                     QSizeF size) {
  if (!ready_) return nullptr;
  // at() throws std::out_of_range for an option beyond the six.
  const auto& shader = eqShaders_.at(static_cast<std::size_t>(option));
  shader->setFloat(0, static_cast<float>(size.width()));
  shader->setFloat(1, static_cast<float>(size.height()));
  shader->setFloat(3, bandOf(binding));
  return shader;
}

// The state is a QObject child of the holder and is deleted with it.
SignalHistory::SignalHistory(QWidget* child, engine::SignalDataApi& engine, SignalHistoryState::Seams seams,
                             QWidget* parent)
    : QWidget(parent), state_(new SignalHistoryState(engine, std::move(seams), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

SignalHistoryState* SignalHistory::of(const QWidget* widget) {
  SignalHistory* holder = nearestAncestor<SignalHistory>(widget);
  return holder ? holder->state_ : nullptr;
}

}  // namespace glowmere
