#pragma once

#include <QPointer>

#include <memory>

#include "editors/repaint_notifier.h"
#include "editors/shader_view.h"

namespace glowmere {

// Fills its whole area with the strip shader, setting uniforms 0 and 1 to the painted size; it
// repaints when `frames` fires, without being rebuilt.
class LightPainter : public ShaderView {
  Q_OBJECT

 public:
  LightPainter(std::shared_ptr<ShaderInstance> shader, RepaintNotifier* frames, QWidget* parent = nullptr);
  void setShader(std::shared_ptr<ShaderInstance> shader);

 protected:
  void paintShaders() override;

 private:
  std::shared_ptr<ShaderInstance> shader_;
};

}  // namespace glowmere
