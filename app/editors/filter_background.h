#pragma once

#include <QColor>
#include <QPointer>

#include "bridge/api/transform.h"
#include "editors/plot_padding.h"
#include "editors/shader_view.h"
#include "editors/signal_history.h"

namespace glowmere {

// The plot background of the curve and filter editors: nothing until the history is ready, then
// black, and for a transform bound to an equaliser band the live history of that band and option
// inside the plot area. Repaints when the history's notifier fires.
class FilterBackground : public ShaderView {
  Q_OBJECT

 public:
  FilterBackground(SignalHistoryState* history, engine::Binding binding, QWidget* parent = nullptr,
                   PlotPadding padding = {}, QColor background = Qt::black);

  const engine::Binding& binding() const { return binding_; }
  // Repaints when the binding differs by value.
  void setBinding(const engine::Binding& binding);

 protected:
  void paintShaders() override;

 private:
  QPointer<SignalHistoryState> history_;
  engine::Binding binding_;
  PlotPadding padding_;
  QColor background_;
};

}  // namespace glowmere
