/*
 * Draws an icon button with a hover fill and an optional pulsing glow. GlowAnimation runs a value
 * from 0 to 1 and back without end; each change repaints the button, which turns the value into a
 * shadow with glowShadowAt(). While the glow is on, the widget keeps extra room around the button,
 * and buttonRect() takes it off again for painting and tap tests.
 */
#include "widgets/kit/app_icon_button.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace glowmere {

namespace {

// Room around the button for the widest glow: blur 15 plus spread 0.3.
constexpr int kGlowRoom = 16;

}  // namespace

// The shadow grows with v: at 0 it is invisible with blur 5, at 0.5 it has alpha 45 and blur 10,
// at 1 alpha 90, blur 15 and spread 0.3.
GlowShadow glowShadowAt(double v) {
  return {static_cast<int>(std::round(90.0 * v)), 10.0 * v + 5.0, 0.15 * v + 0.15};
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
    // Starting a stopped animation rewinds it for its direction, so a backward leg begins at 1 and
    // runs down to 0.
    animation_.start();
  });
  animation_.start();
}

AppIconButton::AppIconButton(Params params, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  setAttribute(Qt::WA_Hover);
  // Needs the layout created above, since setParams adds the icon to it and sets its margins.
  setParams(std::move(params));
}

void AppIconButton::setParams(Params params) {
  // The button owns its icon and deletes the old one when another, or none, is given. Passing the
  // same pointer again must leave it alone.
  if (params.icon != icon_) {
    delete icon_;
    icon_ = params.icon;
    if (icon_) layout()->addWidget(icon_);
  }
  params_ = std::move(params);
  // A running glow is kept, so setting other parameters does not restart the pulse.
  if (params_.glow && !glow_) {
    glow_ = new GlowAnimation(this);
    connect(glow_, &GlowAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  } else if (!params_.glow && glow_) {
    delete glow_;
    glow_ = nullptr;
  }
  const int room = params_.glow ? kGlowRoom : 0;
  layout()->setContentsMargins(params_.padding + QMargins(room, room, room, room));
  update();
}

QRect AppIconButton::buttonRect() const {
  const int room = glow_ ? kGlowRoom : 0;
  return rect().marginsRemoved(QMargins(room, room, room, room));
}

void AppIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF button = buttonRect();
  if (glow_) {
    // A circle's shadow: solid up to its spread edge, fading out over the blur radius.
    const GlowShadow shadow = glowShadowAt(glow_->value());
    // For a 40 by 40 button at full glow, radius is 20.3 and outer 35.3, which fits in the 36
    // pixels from the centre to the widget's edge.
    const double radius = std::min(button.width(), button.height()) / 2.0 + shadow.spreadRadius;
    const double outer = radius + shadow.blurRadius;
    QRadialGradient gradient(button.center(), outer);
    const QColor solid(255, 255, 255, shadow.alpha);
    gradient.setColorAt(0.0, solid);
    // The solid part ends half a blur inside the edge, here at (20.3 - 7.5) / 35.3, about 0.36. A
    // button smaller than the blur would give a negative stop, hence the floor at 0.
    gradient.setColorAt(std::max(0.0, (radius - shadow.blurRadius / 2.0) / outer), solid);
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(button.center(), outer, outer);
  }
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
  // Accepting the press keeps it from travelling on to the parent widget.
  event->accept();
}

void AppIconButton::mouseReleaseEvent(QMouseEvent* event) {
  // The tap counts on release, so sliding off the button before letting go cancels it.
  if (event->button() == Qt::LeftButton && buttonRect().contains(event->position().toPoint()) &&
      params_.onTap) {
    params_.onTap();
  }
}

}  // namespace glowmere
