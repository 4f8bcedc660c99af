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
  // The row takes the bar's width only once its layout ran, often after the tab changed: keep the
  // current tab in view whenever the scrolled range changes too.
  followsRange_ =
      connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { showCurrentTab(); });
}

// The scroll bar outlives this class's part of the strip: nothing of its removal may reach it.
TabBarStrip::~TabBarStrip() {
  disconnect(followsRange_);
}

void TabBarStrip::setBar(AppTabBar* bar) {
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  disconnect(followsIndex_);
  // The new bar is the strip's before the old one goes, so nothing run by its removal meets a bar
  // half destroyed.
  AppTabBar* old = bar_;
  bar_ = bar;
  if (old) {
    delete layout->replaceWidget(old, bar);
    delete old;
  } else {
    layout->insertWidget(1, bar);
  }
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
  // A new width may add or drop the scroll bar under the bar; the current tab follows the range.
  if (event->oldSize().width() != event->size().width()) updateGeometry();
}

void TabBarStrip::showCurrentTab() {
  if (!bar_ || !bar_->controller()) return;
  const QRect tab = bar_->tabRect(bar_->controller()->index());
  if (!tab.isValid()) return;
  const QPoint inRow = bar_->mapTo(row_, tab.center());
  ensureVisible(inRow.x(), inRow.y(), tab.width() / 2 + 10, 0);
}

}  // namespace glowmere
