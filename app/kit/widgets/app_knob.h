#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/widgets/knob_model.h"
#include "kit/widgets/knob_painter.h"

class QLabel;

namespace glowmere {

// A 20 x 20 rotary control with an optional caption above and the formatted value below,
// turned by dragging up or down. Reports every new value through onChanged, nothing else.
class AppKnob : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    double value = 0;
    double min = 0;
    double max = 1;
    std::function<void(double)> onChanged;
    double coarseStep = 0.1;
    double fineStep = 0.01;
    std::optional<QString> caption{};
    std::function<QString(double)> formatValue;
  };

  static constexpr int kDialSize = 20;

  explicit AppKnob(Params params, QWidget* parent = nullptr);

  // As a rebuild by the parent: a different range takes the given value again.
  void setParams(Params params);
  double value() const { return model_.value(); }
  QWidget* dial() const { return dial_; }
  const KnobPainter& painter() const { return painter_; }

 private:
  void refresh();

  Params params_;
  KnobModel model_;
  KnobPainter painter_;
  QWidget* dial_;
  QLabel* caption_ = nullptr;
  QLabel* valueText_;
};

}  // namespace glowmere
