#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

#include "bridge/api/effect_color.h"

namespace glowmere {

// The pixels of a strip of lights as the strip shader reads them: n columns and 10 rows of RGBA,
// light i at column i of row 5 as (r, g, b, 255), every other pixel transparent black. The
// buffer is kept while the number of lights stays the same.
class LightStripTexture {
 public:
  static constexpr int kRows = 10;
  static constexpr int kLightRow = 5;

  // Writes the lights and answers the bytes, n x kRows x 4 of them.
  const QByteArray& write(const std::vector<engine::RgbColor>& lights);
  // An image of the bytes, n wide and kRows high.
  static QImage decode(const QByteArray& pixels, int lights);

 private:
  QByteArray pixels_;
};

}  // namespace glowmere
