#pragma once

#include <QImage>

#include <memory>
#include <vector>

#include "editors/repaint_notifier.h"
#include "editors/shader_view.h"

namespace glowmere {

// Fills its whole area with the strip shader, setting uniforms 0 and 1 to the painted size; it
// repaints when `frames` fires, without being rebuilt. The shader draws the lights' shape, every
// light white, once per size and light count; each frame then colours that shape into one image,
// so a frame costs no GL work and no painting per light.
class LightPainter : public ShaderView {
  Q_OBJECT

 public:
  LightPainter(std::shared_ptr<ShaderInstance> shader, RepaintNotifier* frames, QWidget* parent = nullptr);
  void setShader(std::shared_ptr<ShaderInstance> shader);

  QImage grabFramebuffer() override;

 protected:
  // The shape: the shader with every light white.
  void paintShaders() override;

 private:
  // The frame of the strip's current lights; a null image before the first lights or without GL.
  QImage drawLights();
  void drawShape(const QImage& strip);

  std::shared_ptr<ShaderInstance> shader_;
  // The shape: its size in device pixels, the coverage of each pixel row by row, the rows it
  // covers at all, and the first pixel column of each light (and the width after the last).
  QSize shapeSize_;
  std::vector<uchar> coverage_;
  int firstShapeRow_ = 0;
  int lastShapeRow_ = -1;
  std::vector<int> lightStarts_;
  // Each pixel column's light colour in the frame being drawn.
  std::vector<QRgb> columnColours_;
  int shapeLights_ = 0;
  QImage frame_;
};

}  // namespace glowmere
