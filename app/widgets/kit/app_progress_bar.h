#pragma once

#include <QWidget>

namespace glowmere {

// A horizontal bar filled to the given fraction, rounded at every corner.
class AppProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit AppProgressBar(double value, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }

  QSize sizeHint() const override { return {100, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
};

}  // namespace glowmere
