#include "editors/light_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "editors/light_strip_texture.h"

namespace glowmere {

namespace {

// The strip texture with every light white.
QImage whiteLights(int lights) {
  QImage strip(lights, LightStripTexture::kRows, QImage::Format_RGBA8888);
  strip.fill(Qt::transparent);
  for (int light = 0; light < lights; ++light)
    strip.setPixelColor(light, LightStripTexture::kLightRow, Qt::white);
  return strip;
}

// Pixels scaled in one pass: a fixed count, over pointers that cannot alias, lets the compiler run
// the pass on many pixels at a time at -O2 too.
constexpr std::size_t kPixelsPerPass = 16;

// A premultiplied channel scaled by its pixel's coverage: alpha / 255, rounded as Qt does.
uchar scaledChannel(uchar channel, uchar coverage) {
  const auto scaled = static_cast<std::uint16_t>(channel * coverage);
  return static_cast<uchar>(static_cast<std::uint16_t>(scaled + (scaled >> 8) + 0x80) >> 8);
}

// kPixelsPerPass pixels of colours (4 bytes each) scaled by their coverage (1 byte each) into out.
void scalePass(const uchar* __restrict colours, const uchar* __restrict coverage, uchar* __restrict out) {
  for (std::size_t x = 0; x < kPixelsPerPass; ++x) {
    out[4 * x] = scaledChannel(colours[4 * x], coverage[x]);
    out[4 * x + 1] = scaledChannel(colours[4 * x + 1], coverage[x]);
    out[4 * x + 2] = scaledChannel(colours[4 * x + 2], coverage[x]);
    out[4 * x + 3] = scaledChannel(colours[4 * x + 3], coverage[x]);
  }
}

}  // namespace

LightPainter::LightPainter(std::shared_ptr<ShaderInstance> shader, RepaintNotifier* frames, QWidget* parent)
    : ShaderView(parent), shader_(std::move(shader)) {
  connect(frames, &RepaintNotifier::changed, this, qOverload<>(&QWidget::update));
}

void LightPainter::setShader(std::shared_ptr<ShaderInstance> shader) {
  if (shader == shader_) return;
  shader_ = std::move(shader);
  shapeLights_ = 0;
  update();
}

QImage LightPainter::grabFramebuffer() {
  return drawLights();
}

void LightPainter::paintShaders() {
  clear(Qt::transparent);
  if (!shader_) return;
  ShaderInstance white(*shader_);
  white.setImageSampler(whiteLights(shapeLights_));
  fill(white, QRectF(0, 0, width(), height()));
}

QImage LightPainter::drawLights() {
  if (!shader_) return {};
  shader_->setFloat(0, static_cast<float>(width()));
  shader_->setFloat(1, static_cast<float>(height()));
  const QImage strip = shader_->image().convertToFormat(QImage::Format_RGBA8888);
  if (strip.isNull() || strip.height() <= LightStripTexture::kLightRow) return {};
  const qreal ratio = devicePixelRatioF();
  if (shapeLights_ != strip.width() || shapeSize_ != (QSizeF(size()) * ratio).toSize()) drawShape(strip);
  if (coverage_.empty()) return {};
  if (frame_.size() != shapeSize_) {
    frame_ = QImage(shapeSize_, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
    // Rows the shape leaves empty stay so.
    frame_.fill(Qt::transparent);
  }
  // The lights of texture row 5 (RGBA bytes) as premultiplied pixels, spread over the pixel columns
  // each light owns, so that every shape row is one pass over whole rows.
  const uchar* row = strip.constScanLine(LightStripTexture::kLightRow);
  const int pixelsWide = shapeSize_.width();
  columnColours_.resize(static_cast<std::size_t>(pixelsWide));
  for (std::size_t light = 0; light + 1 < lightStarts_.size(); ++light) {
    const uchar* bytes = row + 4 * light;
    const QRgb colour = qPremultiply(qRgba(bytes[0], bytes[1], bytes[2], bytes[3]));
    std::fill(columnColours_.begin() + lightStarts_[light], columnColours_.begin() + lightStarts_[light + 1],
              colour);
  }
  // Each row in whole passes, then the pixels after the last whole pass channel by channel.
  const auto* colours = reinterpret_cast<const uchar*>(columnColours_.data());
  const auto columns = static_cast<std::size_t>(pixelsWide);
  const std::size_t passColumns = columns - columns % kPixelsPerPass;
  for (int y = firstShapeRow_; y <= lastShapeRow_; ++y) {
    const uchar* coverage = coverage_.data() + static_cast<std::size_t>(y) * columns;
    uchar* out = frame_.scanLine(y);
    for (std::size_t x = 0; x < passColumns; x += kPixelsPerPass)
      scalePass(colours + 4 * x, coverage + x, out + 4 * x);
    for (std::size_t byte = 4 * passColumns; byte < 4 * columns; ++byte)
      out[byte] = scaledChannel(colours[byte], coverage[byte / 4]);
  }
  return frame_;
}

void LightPainter::drawShape(const QImage& strip) {
  shapeLights_ = strip.width();
  const QImage shape = drawFrame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  shapeSize_ = shape.size();
  coverage_.clear();
  // Made again for the new shape, empty where the shape leaves it.
  frame_ = QImage();
  if (shape.isNull()) return;
  const int pixelsWide = shape.width();
  coverage_.reserve(static_cast<std::size_t>(pixelsWide) * static_cast<std::size_t>(shape.height()));
  firstShapeRow_ = shape.height();
  lastShapeRow_ = -1;
  for (int y = 0; y < shape.height(); ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    for (int x = 0; x < pixelsWide; ++x) {
      coverage_.push_back(static_cast<uchar>(qAlpha(pixels[x])));
      if (qAlpha(pixels[x]) != 0) {
        firstShapeRow_ = std::min(firstShapeRow_, y);
        lastShapeRow_ = y;
      }
    }
  }
  // As the shader picks the light of a pixel: by the pixel's centre. Each light's pixel columns
  // are one run.
  const double cellWidth = width() / static_cast<double>(shapeLights_);
  const qreal ratio = devicePixelRatioF();
  lightStarts_.assign(static_cast<std::size_t>(shapeLights_) + 1, pixelsWide);
  std::size_t next = 0;
  for (int x = 0; x < pixelsWide; ++x) {
    const auto light = static_cast<std::size_t>(
        std::clamp(static_cast<int>(std::floor((x + 0.5) / ratio / cellWidth)), 0, shapeLights_ - 1));
    while (next <= light) lightStarts_[next++] = x;
  }
}

}  // namespace glowmere
