/*
 * Keeps a row of tab captions and a stack of pages in step through a shared TabController. A click
 * on a caption may first ask the navigation guard, then moves the controller; its indexChanged
 * signal makes the bar repaint and the view swap its page. Both widgets hold a
 * TabControllerBinding, which picks the explicit controller or the nearest enclosing default one
 * and picks again when the widget is reparented or shown.
 */
#include "widgets/app_tab_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/app_material.h"
#include "widgets/app_navigation.h"
#include "widgets/nearest_ancestor.h"

namespace glowmere {

namespace {

constexpr int kBarHeight = 40;
constexpr int kMargin = 5;
constexpr int kPadding = 5;
constexpr QRgb kBarFill = 0xFF282828;
constexpr QRgb kIdleCaption = 0xFF666666;
constexpr QMargins kTabPadding{20, 0, 20, 4};

// ParentChange reaches only the widget that was itself reparented. Show also covers the case where
// an ancestor was placed under a provider later.
bool bindingEvent(const QEvent* event) {
  return event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
}

}  // namespace

TabController::TabController(int length, int initialIndex, QObject* parent)
    : QObject(parent), length_(length), index_(initialIndex) {}

void TabController::animateTo(int index) {
  if (index < 0 || index >= length_ || index == index_) return;
  // The index is stored before the signal, because listeners read it back through index() rather
  // than from the argument.
  index_ = index;
  emit indexChanged(index_);
}

DefaultTabController::DefaultTabController(int length, QWidget* child, QWidget* parent)
    : QWidget(parent), controller_(new TabController(length, 0, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

TabController* DefaultTabController::maybeOf(const QWidget* widget) {
  const auto* provider = nearestAncestor<DefaultTabController>(widget);
  return provider ? provider->controller() : nullptr;
}

TabControllerBinding::TabControllerBinding(QWidget* owner, std::function<void()> onChanged)
    : owner_(owner), onChanged_(std::move(onChanged)) {}

TabControllerBinding::~TabControllerBinding() {
  // The connected lambda captures this binding, so it must be cut before the binding's members go.
  QObject::disconnect(subscription_);
}

void TabControllerBinding::setExplicit(TabController* controller) {
  explicit_ = controller;
  resolve();
}

void TabControllerBinding::resolve() {
  TabController* wanted =
      explicit_ ? explicit_.data() : DefaultTabController::maybeOf(owner_->parentWidget());
  // Also ends the first call when no controller is found, so onChanged_ does not run and a view
  // shows no page until a controller is bound.
  if (wanted == bound_) return;
  QObject::disconnect(subscription_);
  bound_ = wanted;
  if (bound_) {
    subscription_ = QObject::connect(bound_, &TabController::indexChanged, owner_, [this] { onChanged_(); });
  }
  // A new controller may stand on another index, so the owner is told even though no indexChanged
  // was emitted.
  onChanged_();
}

AppTabBar::AppTabBar(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), binding_(this, [this] { update(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kBarHeight + 2 * kMargin);
  binding_.setExplicit(params_.controller);
}

void AppTabBar::setController(TabController* controller) {
  params_.controller = controller;
  binding_.setExplicit(controller);
}

QFont AppTabBar::captionFont() const {
  return AppMaterial::themeData().text(TextRole::headlineSmall);
}

// Lays the tabs out from the left on every call, so painting, hit testing and sizeHint agree. With
// captions 30 and 50 pixels wide, tab 0 starts at x 10 and is 70 wide, and tab 1 starts at 80. An
// index without a tab gives an empty rectangle.
QRect AppTabBar::tabRect(int index) const {
  const QFontMetrics metrics(captionFont());
  int x = kMargin + kPadding;
  const int top = kMargin + kPadding;
  const int height = kBarHeight - 2 * kPadding;
  for (int i = 0; i < params_.tabs.size(); ++i) {
    const int width = metrics.horizontalAdvance(params_.tabs[i]) + kTabPadding.left() + kTabPadding.right();
    if (i == index) return QRect(x, top, width, height);
    x += width;
  }
  return {};
}

QSize AppTabBar::sizeHint() const {
  const QRect last = tabRect(static_cast<int>(params_.tabs.size()) - 1);
  // QRect::right() is x + width - 1, hence the + 1. Without tabs the rectangle is empty, its
  // right() is -1, and the width comes to 10.
  return {last.right() + 1 + kPadding + kMargin, kBarHeight + 2 * kMargin};
}

bool AppTabBar::event(QEvent* event) {
  if (bindingEvent(event)) binding_.resolve();
  return QWidget::event(event);
}

void AppTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect().marginsRemoved({kMargin, kMargin, kMargin, kMargin})), 8, 8);
  painter.fillPath(box, QColor::fromRgba(kBarFill));
  painter.setFont(captionFont());
  const int current = binding_.index();
  for (int i = 0; i < params_.tabs.size(); ++i) {
    const QRect tab = tabRect(i);
    if (i == current) {
      QPainterPath fill;
      fill.addRoundedRect(QRectF(tab), 5, 5);
      painter.fillPath(fill, Qt::black);
    }
    painter.setPen(i == current ? QColor(Qt::white) : QColor::fromRgba(kIdleCaption));
    painter.drawText(tab.marginsRemoved(kTabPadding), Qt::AlignCenter, params_.tabs[i]);
  }
}

void AppTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < params_.tabs.size(); ++i) {
    if (!tabRect(i).contains(event->position().toPoint())) continue;
    // Going through startNavigation means an error thrown by the guard is logged there instead of
    // being lost with the task.
    startNavigation([self = QPointer<AppTabBar>(this), i]() -> QCoro::Task<> {
      if (self) co_await self->selectTab(i);
    });
    return;
  }
}

QCoro::Task<> AppTabBar::selectTab(int index) {
  if (params_.guardNavigation) {
    QPointer<AppTabBar> self(this);
    const bool proceed = co_await AppNavigation::of(this).requestNavigation();
    // The bar may be destroyed while the guard's question is open, so no member may be touched
    // before self is checked.
    if (!self || !proceed) co_return;
  }
  // The controller is looked up after the wait, so a rebinding made meanwhile is respected.
  if (TabController* controller = binding_.controller()) controller->animateTo(index);
}

AppTabBarView::AppTabBarView(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), binding_(this, [this] { showCurrent(); }) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* page : params_.pages) {
    // The view takes the given pages as children at once and hides them; showCurrent puts only the
    // current one into the layout.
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
  if (bindingEvent(event)) binding_.resolve();
  return QWidget::event(event);
}

// Swaps the page in the layout for the one at the bound index. An index beyond the pages or
// builders, or a negative one, which turns huge as size_t, leaves the view empty. With builders
// each call runs the builder, so a change of controller rebuilds the page even at the same index.
void AppTabBarView::showCurrent() {
  const auto index = static_cast<size_t>(binding_.index());
  QWidget* next = nullptr;
  if (!params_.pages.empty()) {
    next = index < params_.pages.size() ? params_.pages[index] : nullptr;
  } else if (index < params_.builders.size()) {
    next = params_.builders[index]();
  }
  if (next == current_) return;
  if (current_) {
    layout()->removeWidget(current_);
    current_->hide();
    // Built pages of other tabs are not kept; given pages stay, hidden, for their next turn.
    if (params_.pages.empty()) current_->deleteLater();
  }
  current_ = next;
  if (current_) {
    layout()->addWidget(current_);
    current_->show();
  }
}

}  // namespace glowmere
