/*
 * Declares a fixed-size ring that owns its animation by value and repaints itself as the angle
 * changes, without any input.
 */
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace glowmere {

// An endlessly turning ring.
class AppProgressRing : public QWidget {
  Q_OBJECT

 public:
  explicit AppProgressRing(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation turn_;
};

}  // namespace glowmere
