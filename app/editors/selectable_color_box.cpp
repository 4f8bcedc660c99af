/*
 * Lays a colour swatch inside a margin, fills the background behind it when marked, and runs a
 * callback on a left-button release within its bounds.
 */
#include "editors/selectable_color_box.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "editors/color_box.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {
constexpr int kSwatch = 15;
constexpr int kFrame = 5;
}  // namespace

SelectableColorBox::SelectableColorBox(const QColor& color, bool marked, std::function<void()> onTap,
                                       QWidget* parent)
    : QWidget(parent), marked_(marked), onTap_(std::move(onTap)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
  layout->addWidget(new ColorBox(kSwatch, ColorBoxShape::square, color));
  // 15 + 2 * 5 = 25 pixels per side, matching the layout margins around the swatch.
  setFixedSize(kSwatch + 2 * kFrame, kSwatch + 2 * kFrame);
  setCursor(Qt::PointingHandCursor);
}

void SelectableColorBox::paintEvent(QPaintEvent*) {
  if (!marked_) return;
  // Children are painted after their parent, so the fill shows only in the margin around the
  // swatch.
  QPainter(this).fillRect(rect(), QColor::fromRgba(AppTheme::backgroundColorL2()));
}

void SelectableColorBox::mouseReleaseEvent(QMouseEvent* event) {
  // `onTap_` is called unchecked, so it must hold a callable; an empty one throws
  // std::bad_function_call.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

}  // namespace glowmere
