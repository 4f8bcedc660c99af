#include "editors/light_painter.h"

namespace glowmere {

LightPainter::LightPainter(std::shared_ptr<ShaderInstance> shader, RepaintNotifier* frames, QWidget* parent)
    : ShaderView(parent), shader_(std::move(shader)) {
  connect(frames, &RepaintNotifier::changed, this, qOverload<>(&QWidget::update));
}

void LightPainter::setShader(std::shared_ptr<ShaderInstance> shader) {
  if (shader == shader_) return;
  shader_ = std::move(shader);
  update();
}

void LightPainter::paintShaders() {
  clear(Qt::transparent);
  if (!shader_) return;
  shader_->setFloat(0, static_cast<float>(width()));
  shader_->setFloat(1, static_cast<float>(height()));
  fill(*shader_, QRectF(0, 0, width(), height()));
}

}  // namespace glowmere
