#pragma once

#include <QColor>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QRectF>
#include <QWidget>

#include <memory>

#include "editors/shader_instance.h"

namespace glowmere {

// Corner radii of a filled rectangle.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomLeft = 0;
  double bottomRight = 0;
};

// The painter of shader instances: a raster widget whose subclasses clear it and fill rounded
// rectangles with a shader. The shaders run in one offscreen GL context shared by every view and
// each frame is read back and painted as an image, so the window itself never renders through GL
// and no GL is set up before a view first paints. Each program is compiled once (a failed compile
// is logged once and draws nothing); the sampler-0 image is uploaded again only when its cache key
// changed. Without GL, and once the application quits, a view stays transparent.
class ShaderView : public QWidget, protected QOpenGLFunctions {
  Q_OBJECT

 public:
  explicit ShaderView(QWidget* parent = nullptr);
  ~ShaderView() override;

  // The frame as the view shows it now, drawn afresh; what each paint shows.
  virtual QImage grabFramebuffer();

 protected:
  // Draws the frame with clear() and fill().
  virtual void paintShaders() = 0;

  void clear(const QColor& colour);
  // Fills `rect` (widget coordinates) with the shader; its local coordinates start at the
  // rectangle's top-left corner.
  void fill(const ShaderInstance& shader, const QRectF& rect, const CornerRadii& radii = {});

  void paintEvent(QPaintEvent* event) override;
  // Draws the frame with paintShaders() into the offscreen target and reads it back; a null image
  // without GL.
  QImage drawFrame();

 private:
  QOpenGLShaderProgram* program(const ShaderAsset& asset);
  void bindImage(const QImage& image);
  void releaseTexture();

  std::unique_ptr<QOpenGLFramebufferObject> target_;
  GLuint texture_ = 0;
  qint64 textureKey_ = 0;
};

}  // namespace glowmere
