#pragma once

#include <QSlider>
#include <functional>

namespace glowmere {

// A horizontal slider over a real range, in the theme's slider look; reports while it moves.
class AppSlider : public QSlider {
  Q_OBJECT

 public:
  struct Params {
    double value = 0;
    double min = 0;
    double max = 1;
    std::function<void(double)> onChanged{};
  };

  // The real range is mapped onto this many integer steps.
  static constexpr int kSteps = 1000;

  explicit AppSlider(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  double realValue() const;

 private:
  Params params_;
};

}  // namespace glowmere
