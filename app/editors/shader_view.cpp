#include "editors/shader_view.h"

#include <QHash>
#include <QOpenGLContext>
#include <QPointF>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "data/logging/logger.h"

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

// The programs of each context by asset path; a program that failed to compile is held as null.
QHash<QOpenGLContext*, QHash<QString, QOpenGLShaderProgram*>>& programsByContext() {
  static QHash<QOpenGLContext*, QHash<QString, QOpenGLShaderProgram*>> programs;
  return programs;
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

ShaderView::ShaderView(QWidget* parent) : QOpenGLWidget(parent) {
  // What the shaders leave uncovered stays transparent.
  QSurfaceFormat surface = format();
  surface.setAlphaBufferSize(8);
  setFormat(surface);
}

ShaderView::~ShaderView() {
  QOpenGLContext* own = context();
  if (!own) return;
  // The context ends after this part of the widget: its end must not call back into it.
  disconnect(own, nullptr, this, nullptr);
  if (texture_ != 0) {
    makeCurrent();
    releaseTexture();
    doneCurrent();
  }
}

void ShaderView::initializeGL() {
  initializeOpenGLFunctions();
  texture_ = 0;
  textureKey_ = 0;
  // Reparenting to another window replaces the context: its texture goes with it.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    releaseTexture();
    doneCurrent();
  });
}

void ShaderView::paintGL() {
  glDisable(GL_DEPTH_TEST);
  paintShaders();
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
  QOpenGLContext* context = QOpenGLContext::currentContext();
  auto& programs = programsByContext();
  if (!programs.contains(context)) {
    connect(context, &QOpenGLContext::aboutToBeDestroyed, context,
            [context] { programsByContext().remove(context); });
  }
  QHash<QString, QOpenGLShaderProgram*>& ofContext = programs[context];
  if (const auto found = ofContext.constFind(asset.path); found != ofContext.constEnd()) return *found;
  // Owned by the context: the programs go when it goes.
  auto* program = new QOpenGLShaderProgram(context);
  const bool built = program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
                     program->addShaderFromSourceCode(QOpenGLShader::Fragment, asset.source) &&
                     (program->bindAttributeLocation("vertex", 0), program->link());
  if (!built) {
    logging::Logger(QStringLiteral("glowmere.shaders"))
        .log(logging::log_levels::kWarning,
             QStringLiteral("The shader %1 does not compile: %2").arg(asset.path, program->log()));
    delete program;
    program = nullptr;
  }
  ofContext.insert(asset.path, program);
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
