#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

namespace glowmere {

// A horizontal bar filled to the given fraction, rounded at every corner. Without a value it runs
// endlessly: a segment a third of the track long sweeps across it once per kSweep while shown.
class AppProgressBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSweep{1500};

  explicit AppProgressBar(std::optional<double> value, QWidget* parent = nullptr);
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  // The filled part's colour; the theme's highlight when none.
  void setBarColor(std::optional<QColor> colour);
  // The track's colour; the theme's darker background when none.
  void setTrackColor(std::optional<QColor> colour);
  // Whether the running segment is moving.
  bool sweeping() const { return sweep_->state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override { return {100, 8}; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followValue();

  std::optional<double> value_;
  std::optional<QColor> barColor_;
  std::optional<QColor> trackColor_;
  QVariantAnimation* sweep_;
};

}  // namespace glowmere
