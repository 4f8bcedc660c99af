#pragma once

#include <QPointer>

#include <memory>

#include "editors/shader_view.h"

namespace glowmere {

// The strip painters' repaint trigger: fires after each new strip image; carries no data.
class FrameNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void notify() { emit changed(); }

 signals:
  void changed();
};

// Fills its whole area with the strip shader, setting uniforms 0 and 1 to the painted size; it
// repaints when `frames` fires, without being rebuilt.
class LightPainter : public ShaderView {
  Q_OBJECT

 public:
  LightPainter(std::shared_ptr<ShaderInstance> shader, FrameNotifier* frames, QWidget* parent = nullptr);
  void setShader(std::shared_ptr<ShaderInstance> shader);

 protected:
  void paintShaders() override;

 private:
  std::shared_ptr<ShaderInstance> shader_;
};

}  // namespace glowmere
