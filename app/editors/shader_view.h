#pragma once

#include <QColor>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QRectF>

#include "editors/shader_instance.h"

namespace glowmere {

// Corner radii of a filled rectangle.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomLeft = 0;
  double bottomRight = 0;
};

// The painter of shader instances: a GL widget whose subclasses clear it and fill rounded
// rectangles with a shader. Each program is compiled once per GL context (a failed compile is
// logged once and draws nothing); the sampler-0 image is uploaded again only when its cache key
// changed.
class ShaderView : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

 public:
  explicit ShaderView(QWidget* parent = nullptr);
  ~ShaderView() override;

 protected:
  // Draws the frame with clear() and fill().
  virtual void paintShaders() = 0;

  void clear(const QColor& colour);
  // Fills `rect` (widget coordinates) with the shader; its local coordinates start at the
  // rectangle's top-left corner.
  void fill(const ShaderInstance& shader, const QRectF& rect, const CornerRadii& radii = {});

  void initializeGL() override;
  void paintGL() override;

 private:
  QOpenGLShaderProgram* program(const ShaderAsset& asset);
  void bindImage(const QImage& image);
  void releaseTexture();

  GLuint texture_ = 0;
  qint64 textureKey_ = 0;
};

}  // namespace glowmere
