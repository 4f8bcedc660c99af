#pragma once

#include <QWidget>

#include <optional>

#include "editors/curve_painter.h"

namespace glowmere {

// Shows one CurvePainter over the whole widget; a new painter repaints only when it differs.
class CurveView : public QWidget {
  Q_OBJECT

 public:
  explicit CurveView(QWidget* parent = nullptr);

  void setPainter(CurvePainter painter);
  const std::optional<CurvePainter>& painter() const { return painter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CurvePainter> painter_;
};

}  // namespace glowmere
