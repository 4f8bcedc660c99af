#include "editors/shader_view.h"

#include <QCoreApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "logging/logger.h"

namespace glowmere {

namespace {

// Places the filled shape and hands the fragment shader its position inside the rectangle, in
// logical pixels from the rectangle's top-left corner.
constexpr char kVertexShader[] = R"(
attribute vec2 vertex;
uniform vec2 viewSize;
uniform vec2 origin;
varying vec2 fragPos;
void main() {
  fragPos = vertex - origin;
  gl_Position = vec4(vertex.x / viewSize.x * 2.0 - 1.0, 1.0 - vertex.y / viewSize.y * 2.0, 0.0, 1.0);
}
)";

constexpr int kArcSteps = 8;

const QString kShaderLogger = QStringLiteral("glowmere.shaders");

// The one offscreen context every view draws in and the programs compiled in it, made at the first
// frame any view draws. They end when the application quits, while its display connection is still
// open and in the context, so the driver frees their GL objects; no context is made after that.
struct OffscreenShaderGl {
  QOpenGLContext* context = nullptr;
  QOffscreenSurface* surface = nullptr;
  // By asset path; a program that failed to compile is held as null.
  QHash<QString, QOpenGLShaderProgram*> programs;
  bool failed = false;
  bool ended = false;
};

OffscreenShaderGl& offscreenShaderGl() {
  static OffscreenShaderGl gl;
  return gl;
}

// Deletes the programs, then the context, whose end has each view release its texture and target
// while the context is current, then the surface.
void endShaderGl() {
  OffscreenShaderGl& gl = offscreenShaderGl();
  gl.ended = true;
  if (!gl.context) return;
  gl.context->makeCurrent(gl.surface);
  qDeleteAll(gl.programs);
  gl.programs.clear();
  delete gl.context;
  gl.context = nullptr;
  delete gl.surface;
  gl.surface = nullptr;
}

// Makes the shared context current; false (logged once) when the platform gives no GL, and once
// the application quits.
bool makeShaderGlCurrent() {
  OffscreenShaderGl& gl = offscreenShaderGl();
  if (!gl.context && !gl.failed && !gl.ended) {
    auto* surface = new QOffscreenSurface;
    surface->create();
    auto* context = new QOpenGLContext;
    if (!surface->isValid() || !context->create()) {
      logging::Logger(kShaderLogger)
          .log(logging::log_levels::kWarning, QStringLiteral("No OpenGL context for the shaders"));
      delete context;
      delete surface;
      gl.failed = true;
      return false;
    }
    gl.context = context;
    gl.surface = surface;
    // The application's end, or its destruction without an event loop having ended.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, endShaderGl);
    qAddPostRoutine(endShaderGl);
  }
  return gl.context && gl.context->makeCurrent(gl.surface);
}

void addArc(std::vector<GLfloat>& points, QPointF centre, double radius, double fromAngle) {
  for (int step = 0; step <= kArcSteps; ++step) {
    const double angle = fromAngle + step * (std::numbers::pi / 2) / kArcSteps;
    points.push_back(static_cast<GLfloat>(centre.x() + radius * std::cos(angle)));
    points.push_back(static_cast<GLfloat>(centre.y() + radius * std::sin(angle)));
  }
}

// A triangle fan around the rectangle's centre, its corners rounded (clockwise on screen).
std::vector<GLfloat> roundedRectFan(const QRectF& rect, const CornerRadii& radii) {
  const double limit = std::min(rect.width(), rect.height()) / 2;
  auto radius = [limit](double r) { return std::clamp(r, 0.0, limit); };
  std::vector<GLfloat> points{static_cast<GLfloat>(rect.center().x()),
                              static_cast<GLfloat>(rect.center().y())};
  const double tl = radius(radii.topLeft), tr = radius(radii.topRight);
  const double br = radius(radii.bottomRight), bl = radius(radii.bottomLeft);
  addArc(points, {rect.left() + tl, rect.top() + tl}, tl, std::numbers::pi);
  addArc(points, {rect.right() - tr, rect.top() + tr}, tr, std::numbers::pi * 1.5);
  addArc(points, {rect.right() - br, rect.bottom() - br}, br, 0);
  addArc(points, {rect.left() + bl, rect.bottom() - bl}, bl, std::numbers::pi / 2);
  points.push_back(points[2]);
  points.push_back(points[3]);
  return points;
}

}  // namespace

ShaderView::ShaderView(QWidget* parent) : QWidget(parent) {}

ShaderView::~ShaderView() {
  // Once the context ended, its texture and target were released with it.
  if (!target_ || !makeShaderGlCurrent()) return;
  releaseTexture();
  target_.reset();
}

QImage ShaderView::grabFramebuffer() {
  return drawFrame();
}

void ShaderView::paintEvent(QPaintEvent*) {
  const QImage frame = grabFramebuffer();
  if (frame.isNull()) return;
  QPainter(this).drawImage(QPoint(0, 0), frame);
}

QImage ShaderView::drawFrame() {
  if (size().isEmpty() || !makeShaderGlCurrent()) return {};
  if (texture_ == 0 && !target_) {
    initializeOpenGLFunctions();
    // The shared context is current while it ends: the texture and target go before it.
    connect(offscreenShaderGl().context, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
      releaseTexture();
      target_.reset();
    });
  }
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (!target_ || target_->size() != pixels) {
    target_ = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::NoAttachment,
                                                         GL_TEXTURE_2D, GL_RGBA8);
  }
  target_->bind();
  glViewport(0, 0, pixels.width(), pixels.height());
  glDisable(GL_DEPTH_TEST);
  paintShaders();
  QImage frame = target_->toImage(true);
  target_->release();
  frame.setDevicePixelRatio(ratio);
  return frame;
}

void ShaderView::clear(const QColor& colour) {
  glClearColor(colour.redF() * colour.alphaF(), colour.greenF() * colour.alphaF(),
               colour.blueF() * colour.alphaF(), colour.alphaF());
  glClear(GL_COLOR_BUFFER_BIT);
}

void ShaderView::fill(const ShaderInstance& shader, const QRectF& rect, const CornerRadii& radii) {
  if (rect.isEmpty()) return;
  QOpenGLShaderProgram* program = this->program(shader.asset());
  if (!program) return;
  program->bind();
  bindImage(shader.image());
  program->setUniformValue("sampler0", 0);
  program->setUniformValueArray("uniforms", shader.uniforms().data(),
                                static_cast<int>(shader.uniforms().size()), 1);
  program->setUniformValue("viewSize", QSizeF(size()));
  program->setUniformValue("origin", rect.topLeft());
  const std::vector<GLfloat> fan = roundedRectFan(rect, radii);
  program->enableAttributeArray("vertex");
  program->setAttributeArray("vertex", fan.data(), 2);
  glEnable(GL_BLEND);
  // The shaders leave premultiplied colours.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(fan.size() / 2));
  program->disableAttributeArray("vertex");
  program->release();
}

QOpenGLShaderProgram* ShaderView::program(const ShaderAsset& asset) {
  QHash<QString, QOpenGLShaderProgram*>& programs = offscreenShaderGl().programs;
  if (const auto found = programs.constFind(asset.path); found != programs.constEnd()) return *found;
  auto* program = new QOpenGLShaderProgram;
  const bool built = program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
                     program->addShaderFromSourceCode(QOpenGLShader::Fragment, asset.source) &&
                     (program->bindAttributeLocation("vertex", 0), program->link());
  if (!built) {
    logging::Logger(kShaderLogger)
        .log(logging::log_levels::kWarning,
             QStringLiteral("The shader %1 does not compile: %2").arg(asset.path, program->log()));
    delete program;
    program = nullptr;
  }
  programs.insert(asset.path, program);
  return program;
}

void ShaderView::bindImage(const QImage& image) {
  if (texture_ == 0) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (image.isNull() || image.cacheKey() == textureKey_) return;
  const QImage pixels =
      image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.constBits());
  textureKey_ = image.cacheKey();
}

void ShaderView::releaseTexture() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  texture_ = 0;
  textureKey_ = 0;
}

}  // namespace glowmere
