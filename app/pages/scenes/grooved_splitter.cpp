/*
 * Paints two short vertical lines in the middle of a splitter's divider. QSplitter calls
 * createHandle for its dividers, which is how the painted handle gets in.
 */
#include "pages/scenes/grooved_splitter.h"

#include <QPainter>

#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

class GrooveHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor::fromRgba(AppTheme::backgroundColorL2()));
    const int x = width() / 2;
    const int middle = height() / 2;
    // At the width of 8, the lines stand at x 3 and 5.
    for (int offset : {-1, 1}) painter.drawLine(x + offset, middle - 12, x + offset, middle + 12);
  }
};

}  // namespace

GroovedSplitter::GroovedSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setChildrenCollapsible(false);
  setHandleWidth(8);
}

QSplitterHandle* GroovedSplitter::createHandle() {
  return new GrooveHandle(orientation(), this);
}

}  // namespace glowmere
