#pragma once

#include <QPointer>

#include "editors/shader_view.h"
#include "editors/signal_history.h"

namespace glowmere {

// The recent audio signal, drawn with the history's signal-graph shader in a rectangle with four
// corner radii; empty until the history is ready. Needs a SignalHistory above `parent`.
class SignalGraph : public ShaderView {
  Q_OBJECT

 public:
  // Throws std::logic_error when there is no SignalHistory at or above `parent`.
  SignalGraph(CornerRadii radii, QWidget* parent);

 protected:
  void paintShaders() override;

 private:
  QPointer<SignalHistoryState> history_;
  CornerRadii radii_;
};

}  // namespace glowmere
