#include "kit/widgets/app_icon_button.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <utility>

namespace glowmere {

namespace {

// Room around the button for the widest glow: blur 15 plus spread 0.3.
constexpr int kGlowRoom = 16;

// What clips the button anyway: the viewport of the nearest scroll area around it, else its window.
QWidget* glowHost(QWidget* button) {
  for (QWidget* above = button->parentWidget(); above; above = above->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(above->parentWidget());
    if (area && area->viewport() == above) return above;
    if (above->isWindow()) return above;
  }
  return nullptr;
}

}  // namespace

// The glow outside the button's own rectangle, drawn over the button's surroundings and letting
// every press through; the button draws the part behind its icon.
class GlowHalo : public QWidget {
 public:
  explicit GlowHalo(AppIconButton& button) : button_(&button) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

  // Over the button wherever it is now: its host, place and visibility follow every step.
  void follow() {
    if (!button_) return;
    QWidget* host = glowHost(button_);
    if (!host) {
      hide();
      return;
    }
    if (parentWidget() != host) {
      setParent(host);
      raise();
    }
    const QRect around(button_->mapTo(host, QPoint(0, 0)), button_->size());
    setGeometry(around.marginsAdded(QMargins(kGlowRoom, kGlowRoom, kGlowRoom, kGlowRoom)));
    setVisible(button_->isVisible());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!button_ || !button_->glowAnimation()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect button = rect().marginsRemoved(QMargins(kGlowRoom, kGlowRoom, kGlowRoom, kGlowRoom));
    painter.setClipRegion(QRegion(rect()).subtracted(button));
    paintGlow(painter, button, button_->glowAnimation()->value());
  }

 private:
  QPointer<AppIconButton> button_;
};

GlowShadow glowShadowAt(double v) {
  return {static_cast<int>(std::round(90.0 * v)), 10.0 * v + 5.0, 0.15 * v + 0.15};
}

void paintGlow(QPainter& painter, const QRectF& button, double v) {
  const GlowShadow shadow = glowShadowAt(v);
  const double radius = std::min(button.width(), button.height()) / 2.0 + shadow.spreadRadius;
  const double outer = radius + shadow.blurRadius;
  const double solidUpTo = std::max(0.0, (radius - shadow.blurRadius / 2.0) / outer);
  const QColor solid(255, 255, 255, shadow.alpha);
  const QColor clear(255, 255, 255, 0);
  // The glow keeps the same distance from the button's middle line, which stops half the height short
  // of each end: half circles round the line's ends, a straight band along it, a single circle round
  // a square button.
  const QPointF centre = button.center();
  const double half = std::max(0.0, button.width() - button.height()) / 2.0;
  const QRect around =
      QRectF(centre.x() - half - outer, centre.y() - outer, 2 * (half + outer), 2 * outer).toAlignedRect();
  // The parts meet on whole pixels, so no edge of one is smoothed over the other.
  const int bandLeft = qRound(centre.x() - half);
  const int bandRight = qRound(centre.x() + half);
  const QRect leftPart(around.topLeft(), QPoint(bandLeft - 1, around.bottom()));
  const QRect rightPart(QPoint(bandRight, around.top()), around.bottomRight());
  painter.setPen(Qt::NoPen);
  for (const auto& [end, part] :
       {std::pair(centre.x() - half, leftPart), std::pair(centre.x() + half, rightPart)}) {
    QRadialGradient round(QPointF(end, centre.y()), outer);
    round.setStops({{0.0, solid}, {solidUpTo, solid}, {1.0, clear}});
    painter.save();
    painter.setClipRect(part, Qt::IntersectClip);
    painter.setBrush(round);
    painter.drawEllipse(QPointF(end, centre.y()), outer, outer);
    painter.restore();
  }
  QLinearGradient band(0, centre.y() - outer, 0, centre.y() + outer);
  band.setStops({{0.0, clear}, {0.5 - solidUpTo / 2, solid}, {0.5 + solidUpTo / 2, solid}, {1.0, clear}});
  painter.fillRect(QRectF(bandLeft, centre.y() - outer, bandRight - bandLeft, 2 * outer), band);
}

GlowAnimation::GlowAnimation(QObject* parent) : QObject(parent) {
  QEasingCurve easeIn(QEasingCurve::BezierSpline);
  easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
  animation_.setEasingCurve(easeIn);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kDurationMs);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toDouble();
    emit valueChanged(value_);
  });
  // Forward, then back, forever: each leg runs the same curve.
  connect(&animation_, &QAbstractAnimation::finished, this, [this] {
    animation_.setDirection(animation_.direction() == QAbstractAnimation::Forward
                                ? QAbstractAnimation::Backward
                                : QAbstractAnimation::Forward);
    animation_.start();
  });
  animation_.start();
}

AppIconButton::AppIconButton(Params params, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  setAttribute(Qt::WA_Hover);
  setParams(std::move(params));
}

void AppIconButton::setParams(Params params) {
  if (params.icon != icon_) {
    delete icon_;
    icon_ = params.icon;
    if (icon_) layout()->addWidget(icon_);
  }
  params_ = std::move(params);
  if (params_.glow && !glow_) {
    glow_ = new GlowAnimation(this);
    connect(glow_, &GlowAnimation::valueChanged, this, [this] { showGlow(); });
  } else if (!params_.glow && glow_) {
    delete glow_;
    glow_ = nullptr;
    delete halo_;
  }
  layout()->setContentsMargins(params_.padding);
  update();
}

AppIconButton::~AppIconButton() {
  delete halo_;
}

void AppIconButton::showGlow() {
  update();
  if (!halo_) halo_ = new GlowHalo(*this);
  halo_->follow();
}

void AppIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF button = rect();
  if (glow_) paintGlow(painter, button, glow_->value());
  if (hovered_) {
    QPainterPath path;
    path.addRoundedRect(button, 4, 4);
    painter.fillPath(path, params_.hoverColor);
  }
}

void AppIconButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void AppIconButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void AppIconButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void AppIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && params_.onTap) {
    params_.onTap();
  }
}

}  // namespace glowmere
