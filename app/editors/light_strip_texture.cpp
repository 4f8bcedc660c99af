/*
 * Packs light colours into the bytes of the strip texture, and turns such bytes back into an
 * image.
 */
#include "editors/light_strip_texture.h"

namespace glowmere {

const QByteArray& LightStripTexture::write(const std::vector<engine::RgbColor>& lights) {
  const auto bytes = static_cast<qsizetype>(lights.size()) * kRows * 4;
  // Only a new length brings fresh zeros; otherwise the light row alone is overwritten. Three
  // lights take 120 bytes, their row starting at byte 60.
  if (pixels_.size() != bytes) pixels_ = QByteArray(bytes, '\0');
  auto* pixel = reinterpret_cast<unsigned char*>(pixels_.data()) +
                static_cast<qsizetype>(lights.size()) * kLightRow * 4;
  for (const engine::RgbColor& light : lights) {
    *pixel++ = light.r;
    *pixel++ = light.g;
    *pixel++ = light.b;
    *pixel++ = 255;
  }
  return pixels_;
}

QImage LightStripTexture::decode(const QByteArray& pixels, int lights) {
  // This constructor only borrows the bytes; the copy lets the image outlive them.
  return QImage(reinterpret_cast<const uchar*>(pixels.constData()), lights, kRows, lights * 4,
                QImage::Format_RGBA8888)
      .copy();
}

}  // namespace glowmere
