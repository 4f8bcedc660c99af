/*
 * Paints a rounded track and, over it, either a fill for the known fraction or a moving segment.
 * The looping animation only supplies the segment's position and triggers repaints; followValue()
 * runs it just while the bar is visible and has no value.
 */
#include "kit/widgets/app_progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

AppProgressBar::AppProgressBar(std::optional<double> value, QWidget* parent)
    : QWidget(parent), value_(value), sweep_(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
  sweep_->setStartValue(0.0);
  sweep_->setEndValue(1.0);
  sweep_->setDuration(static_cast<int>(kSweep.count()));
  sweep_->setLoopCount(-1);
  connect(sweep_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AppProgressBar::setValue(std::optional<double> value) {
  value_ = value;
  followValue();
  update();
}

void AppProgressBar::setBarColor(std::optional<QColor> colour) {
  barColor_ = colour;
  update();
}

void AppProgressBar::setTrackColor(std::optional<QColor> colour) {
  trackColor_ = colour;
  update();
}

void AppProgressBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followValue();
}

void AppProgressBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  sweep_->stop();
}

// Called on a new value and on every show, since a bar left without a value while hidden has to
// start its sweep later.
void AppProgressBar::followValue() {
  if (value_ || !isVisible()) {
    sweep_->stop();
  } else if (!sweeping()) {
    sweep_->start();
  }
}

void AppProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 8, 8);
  // The clip rounds the fill as well, which is drawn as a plain rectangle.
  painter.setClipPath(track);
  painter.fillRect(rect(), trackColor_.value_or(QColor(AppTheme::backgroundColorD1())));
  const QColor fill = barColor_.value_or(AppMaterial::themeData().palette.color(QPalette::Highlight));
  if (value_) {
    painter.fillRect(QRectF(0, 0, width() * std::clamp(*value_, 0.0, 1.0), height()), fill);
    return;
  }
  // The segment enters at the left edge and leaves at the right one.
  const double segment = width() / 3.0;
  // At width 90 the segment is 30 long and goes from -30 through 30 at half time to 90, so it is
  // out of sight at both ends and the loop shows no jump.
  const double left = sweep_->currentValue().toDouble() * (width() + segment) - segment;
  painter.fillRect(QRectF(left, 0, segment, height()), fill);
}

}  // namespace glowmere
