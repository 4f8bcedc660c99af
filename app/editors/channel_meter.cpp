/*
 * Shows a level by scaling it to the fraction its progress bar takes: 50 becomes 0.5, half the
 * bar.
 */
#include "editors/channel_meter.h"

#include <QHBoxLayout>

namespace glowmere {

ChannelMeter::ChannelMeter(double level, QWidget* parent, int width, QColor barColor)
    : QWidget(parent), bar_(new AppProgressBar(level / 100, this)) {
  setFixedWidth(width);
  bar_->setBarColor(barColor);
  bar_->setTrackColor(QColor(Qt::black));
  auto* layout = new QHBoxLayout(this);
  // Without margins the bar fills the whole fixed width.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
}

void ChannelMeter::setLevel(double level) {
  bar_->setValue(level / 100);
}

}  // namespace glowmere
