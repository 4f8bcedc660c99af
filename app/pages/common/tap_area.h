#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace glowmere {

// An area that reports taps, such as an editor's preview area whose tap hides the open tool pane.
class TapArea : public QWidget {
 public:
  explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace glowmere
