/*
 * Keeps at most one page in its layout, the one for the bound controller's index, and swaps it
 * when the binding reports a change. Pages come either ready made, all children of the view from
 * the start, or from builders that run at the moment their tab is shown.
 */
#include "kit/navigation/app_tab_bar_view.h"

#include <QEvent>
#include <QVBoxLayout>

#include "kit/navigation/tab_controller.h"
#include "kit/navigation/tab_controller_binding.h"

namespace glowmere {

AppTabBarView::AppTabBarView(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), binding_(this, [this] { showCurrent(); }) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Given pages are adopted and hidden before the binding is set, because setExplicit may call
  // showCurrent at once, which needs the layout and shows one of them.
  for (QWidget* page : params_.pages) {
    page->setParent(this);
    page->hide();
  }
  binding_.setExplicit(params_.controller);
}

void AppTabBarView::setController(TabController* controller) {
  params_.controller = controller;
  binding_.setExplicit(controller);
}

bool AppTabBarView::event(QEvent* event) {
  if (TabControllerBinding::mayRebind(event)) binding_.resolve();
  return QWidget::event(event);
}

void AppTabBarView::showCurrent() {
  const auto index = static_cast<size_t>(binding_.index());
  QWidget* next = nullptr;
  if (!params_.pages.empty()) {
    next = index < params_.pages.size() ? params_.pages[index] : nullptr;
  } else if (index < params_.builders.size()) {
    next = params_.builders[index]();
  }
  // An index past the end leaves `next` null, which empties the view. A builder returns its widget
  // anew on each call, so this shortcut serves mainly given pages.
  if (next == current_) return;
  if (current_) {
    layout()->removeWidget(current_);
    current_->hide();
    // Built pages of other tabs are not kept; given pages stay, hidden, for their next turn.
    if (params_.pages.empty()) current_->deleteLater();
  }
  // current_ is a QPointer, so a page deleted elsewhere reads as null here and is not removed
  // twice.
  current_ = next;
  if (current_) {
    layout()->addWidget(current_);
    current_->show();
  }
}

}  // namespace glowmere
