#pragma once

#include <QColor>
#include <QWidget>

#include "kit/widgets/app_progress_bar.h"

namespace glowmere {

// The level of one audio input channel: a bar of a fixed width filled to level / 100 in the bar
// colour on a black track.
class ChannelMeter : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 200;
  static constexpr QRgb kBarColor = 0xFF529852;

  explicit ChannelMeter(double level, QWidget* parent = nullptr, int width = kWidth,
                        QColor barColor = QColor(kBarColor));

  // A level from 0 to 100.
  void setLevel(double level);
  const AppProgressBar& bar() const { return *bar_; }

 private:
  AppProgressBar* bar_;
};

}  // namespace glowmere
