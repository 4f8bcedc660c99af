#pragma once

#include <QWidget>
#include <functional>

namespace glowmere {

// An on/off switch 20 high. It shows the value it is given; a click reports the opposite one.
class AppToggle : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    bool value = false;
    std::function<void(bool)> onChanged{};
  };

  explicit AppToggle(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  QSize sizeHint() const override { return {34, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Params params_;
};

}  // namespace glowmere
