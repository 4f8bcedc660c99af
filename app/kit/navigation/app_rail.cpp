/*
 * Shows a column of destinations beside the chosen page, with a stack on which further pages can
 * cover both. The bottom of the stack is a route that contains the column and the page together,
 * so choosing another destination builds a new route rather than updating the old one. A click
 * runs as a coroutine that first asks the AppNavigation guard, and nothing changes until it
 * agrees. Choosing, pushing and popping each announce the new top page once the stack is in its
 * final state; pushing and popping do not ask the guard.
 */
#include "kit/navigation/app_rail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_navigation_state.h"
#include "kit/widgets/frameless_scroll_area.h"
#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

namespace {

constexpr QRgb kRailBackground = 0xFF282828;
// White at alpha 0x4D, which is 77 of 255 or about 30 percent.
constexpr QRgb kIndicatorColor = 0x4DFFFFFF;
constexpr int kMinimumRailWidth = 72;
constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 32;

// One destination: its icon on the indicator when selected, its label always shown.
class RailDestination : public QWidget {
 public:
  // `selected` is fixed for the widget's life, as a new selection comes with new destinations.
  RailDestination(const AppRailItem& item, bool selected, std::function<void()> onClick)
      : selected_(selected), onClick_(std::move(onClick)) {
    setObjectName(QStringLiteral("railDestination"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto* iconBox = new QWidget;
    iconBox->setFixedSize(kIndicatorWidth, kIndicatorHeight);
    auto* iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(item.icon(), 0, Qt::AlignCenter);
    layout->addWidget(iconBox, 0, Qt::AlignHCenter);
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    // `read` is a copy because the callback outlives the `item` reference.
    const auto showLabel = [this, label, read = item.label] {
      label->setText(read(AppLocalizations::of(*this)));
    };
    showLabel();
    textsFollowLocale(this, showLabel);
    iconBox_ = iconBox;
  }

 protected:
  // Children paint after their parent, so the icon lands on top of the indicator. The box is a
  // direct child, so its geometry is already in this widget's coordinates.
  void paintEvent(QPaintEvent*) override {
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(iconBox_->geometry()), 4, 4);
    painter.fillPath(path, QColor::fromRgba(kIndicatorColor));
  }

  // Releasing outside the widget cancels the click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
  }

 private:
  bool selected_;
  std::function<void()> onClick_;
  QWidget* iconBox_ = nullptr;
};

// The page stack: focus moves from a widget of the route on top go round inside that route.
class PageStack : public QStackedWidget {
 protected:
  bool focusNextPrevChild(bool next) override {
    QWidget* route = currentWidget();
    QWidget* focused = window()->focusWidget();
    // Without a focused widget inside the current route, Qt's own focus order applies.
    if (!route || !focused || !route->isAncestorOf(focused)) return QStackedWidget::focusNextPrevChild(next);
    // The focus chain is a ring through the whole window, so the walk passes over widgets outside
    // the route and ends when it is back at the focused one.
    for (QWidget* candidate = step(focused, next); candidate != focused; candidate = step(candidate, next)) {
      if (route->isAncestorOf(candidate) && takesFocusMoves(candidate, route)) {
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
    }
    // The focused widget is the route's only stop: it keeps the focus.
    return true;
  }

 private:
  static QWidget* step(QWidget* widget, bool next) {
    return next ? widget->nextInFocusChain() : widget->previousInFocusChain();
  }
  static bool takesFocusMoves(const QWidget* widget, const QWidget* route) {
    // The whole TabFocus mask is compared, which StrongFocus also satisfies. A widget with a focus
    // proxy is skipped, as it would only hand the focus on.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(route) &&
           widget->isEnabled() && widget->focusProxy() == nullptr;
  }
};

}  // namespace

AppRail::AppRail(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), pages_(new PageStack) {
  auto* stack = new QStackedLayout(this);
  // StackAll keeps the pages visible beneath the overlay; the default mode would show one of the
  // two.
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->addWidget(pages_);
  if (params_.overlay) {
    stack->addWidget(params_.overlay);
    params_.overlay->raise();
  }
  // The first item is shown without asking the guard. The list must not be empty, because
  // buildRoute indexes it unchecked.
  pages_->addWidget(buildRoute(0));
}

AppRail& AppRail::of(const QWidget* widget) {
  return requireAncestor<AppRail>(widget, "AppRail");
}

QWidget* AppRail::buildRoute(int index) {
  auto* route = new QWidget;
  auto* row = new QHBoxLayout(route);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* rail = new QWidget;
  rail->setObjectName(QStringLiteral("railColumn"));
  // The given width counts only above the minimum: 60 gives 72, while 100 stays 100.
  rail->setFixedWidth(std::max(params_.width, kMinimumRailWidth));
  rail->setAutoFillBackground(true);
  QPalette palette = rail->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kRailBackground));
  rail->setPalette(palette);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(12);
  for (int i = 0; i < static_cast<int>(params_.items.size()); ++i) {
    column->addWidget(
        new RailDestination(params_.items[i], i == index, [this, i] { onDestinationClicked(i); }));
  }
  column->addStretch(1);
  row->addWidget(rail);
  // A window smaller than the page's minimum size scrolls the page rather than squeezing its
  // controls over one another.
  QScrollArea* page = framelessScrollArea(params_.items[index].builder());
  page->setObjectName(QStringLiteral("pageScroller"));
  // Keeps the scroller itself from being a stop when focus moves through the page.
  page->setFocusPolicy(Qt::NoFocus);
  // Points to the newest route's column from here on. The stored inset is applied at once, so a
  // height set earlier carries over to each new route.
  pageColumn_ = new QVBoxLayout;
  pageColumn_->setContentsMargins(0, 0, 0, pageBottomInset_);
  pageColumn_->addWidget(page);
  row->addLayout(pageColumn_, 1);
  return route;
}

void AppRail::setPageBottomInset(int height) {
  if (height == pageBottomInset_) return;
  pageBottomInset_ = height;
  if (pageColumn_) pageColumn_->setContentsMargins(0, 0, 0, height);
}

void AppRail::onDestinationClicked(int index) {
  // The guarded pointer covers a rail that is gone by the time this runs. startNavigation keeps
  // the function in its own coroutine, so the captures last across the wait.
  startNavigation([self = QPointer<AppRail>(this), index]() -> QCoro::Task<> {
    if (self) co_await self->selectDestination(index);
  });
}

QCoro::Task<> AppRail::selectDestination(int index) {
  // Choosing the current destination asks nothing and leaves pushed pages in place.
  if (index == selectedIndex_) co_return;
  // The rail may be destroyed while the guard's question is open, so `self` is tested before any
  // member is used again.
  QPointer<AppRail> self(this);
  const bool proceed = co_await AppNavigation::of(this).requestNavigation();
  if (!self || !proceed) co_return;
  while (pages_->count() > 0) {
    QWidget* route = pages_->widget(pages_->count() - 1);
    pages_->removeWidget(route);
    // Removing a page from the stack does not delete it. Deletion is deferred because the click
    // being handled may come from a destination inside this very route.
    route->deleteLater();
  }
  selectedIndex_ = index;
  pages_->addWidget(buildRoute(index));
  emit topPageChanged(topPage());
}

// The id is taken by value so that it lives as long as the coroutine. An unknown id does nothing,
// and the first of equal ids wins.
QCoro::Task<> AppRail::selectDestinationById(QString id) {
  for (int i = 0; i < static_cast<int>(params_.items.size()); ++i) {
    if (params_.items[i].id == id) {
      co_await selectDestination(i);
      co_return;
    }
  }
}

void AppRail::pushPage(QWidget* page) {
  pages_->addWidget(page);
  // Adding to a stack that already has pages does not switch to the new one. The page covers the
  // rail column too, since that belongs to the route below.
  pages_->setCurrentWidget(page);
  emit topPageChanged(page);
}

void AppRail::popPage() {
  // The bottom route is never popped, so topPage has a page to return.
  if (pages_->count() <= 1) return;
  QWidget* page = pages_->widget(pages_->count() - 1);
  // Uncovered first, so that focus held in the leaving page goes back to the page below.
  pages_->setCurrentIndex(pages_->count() - 2);
  pages_->removeWidget(page);
  page->deleteLater();
  emit topPageChanged(topPage());
}

QWidget* AppRail::topPage() const {
  return pages_->widget(pages_->count() - 1);
}

}  // namespace glowmere
