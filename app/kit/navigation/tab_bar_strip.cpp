#include "kit/navigation/tab_bar_strip.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/tab_controller.h"

namespace glowmere {

TabBarStrip::TabBarStrip(QWidget* parent) : QScrollArea(parent), row_(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  layout->addStretch(1);
  setWidget(row_);
  row_->setAutoFillBackground(false);
}

void TabBarStrip::setBar(AppTabBar* bar) {
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  disconnect(followsIndex_);
  if (bar_) {
    delete layout->replaceWidget(bar_, bar);
    delete bar_;
  } else {
    layout->insertWidget(1, bar);
  }
  bar_ = bar;
  if (TabController* controller = bar->controller()) {
    followsIndex_ = connect(controller, &TabController::indexChanged, this, [this] { showCurrentTab(); });
  }
  updateGeometry();
  showCurrentTab();
}

bool TabBarStrip::barFits() const {
  return !bar_ || bar_->sizeHint().width() <= width();
}

// As high as the bar, and the scroll bar under it while the bar needs one.
QSize TabBarStrip::sizeHint() const {
  const int barHeight = bar_ ? bar_->sizeHint().height() : 0;
  const int scroller = barFits() ? 0 : horizontalScrollBar()->sizeHint().height();
  return {bar_ ? bar_->sizeHint().width() : 0, barHeight + scroller};
}

// Any width: a narrower strip scrolls the bar.
QSize TabBarStrip::minimumSizeHint() const {
  return {0, sizeHint().height()};
}

void TabBarStrip::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (event->oldSize().width() != event->size().width()) {
    updateGeometry();
    showCurrentTab();
  }
}

void TabBarStrip::showCurrentTab() {
  if (!bar_ || !bar_->controller()) return;
  const QRect tab = bar_->tabRect(bar_->controller()->index());
  const QPoint inRow = bar_->mapTo(row_, tab.center());
  ensureVisible(inRow.x(), inRow.y(), tab.width() / 2 + 10, 0);
}

}  // namespace glowmere
