/*
 * Draws a row of tab captions in a rounded box and turns a left click on one into a move of a tab
 * controller. The binding picks the controller and triggers a repaint when its index moves or
 * another controller is bound, so the bar stores no selection of its own. Painting, hit testing
 * and the size hint all go through tabRect, which keeps what is drawn and what can be clicked the
 * same.
 */
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/tab_controller.h"
#include "kit/navigation/tab_controller_binding.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_navigation_state.h"
#include "kit/navigation/tab_controller.h"
#include "kit/navigation/tab_controller_binding.h"
#include "kit/theme/app_material.h"

namespace glowmere {

namespace {

constexpr int kBarHeight = 40;
constexpr int kMargin = 5;
constexpr int kPadding = 5;
constexpr QRgb kBarFill = 0xFF282828;
constexpr QRgb kIdleCaption = 0xFF666666;
constexpr QMargins kTabPadding{20, 0, 20, 4};

}  // namespace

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

// Adds up the widths of the tabs before `index`, each its caption's width plus 40 of side padding.
// With captions 60 and 50 wide, tab 0 starts at x 10 and is 100 wide, tab 1 starts at 110 and is
// 90 wide. An index outside the tabs gives a null rectangle, which TabBarStrip tests for.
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
  // QRect::right() is the last pixel inside, hence the + 1: a last tab at 110, 90 wide, ends at
  // 199 and gives a width of 210. Without tabs right() is -1, leaving just the 10 of padding and
  // margin.
  const QRect last = tabRect(static_cast<int>(params_.tabs.size()) - 1);
  return {last.right() + 1 + kPadding + kMargin, kBarHeight + 2 * kMargin};
}

QSize AppTabBar::minimumSizeHint() const {
  return sizeHint();
}

bool AppTabBar::event(QEvent* event) {
  if (TabControllerBinding::mayRebind(event)) binding_.resolve();
  return QWidget::event(event);
}

void AppTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect().marginsRemoved({kMargin, kMargin, kMargin, kMargin})), 8, 8);
  painter.fillPath(box, QColor::fromRgba(kBarFill));
  painter.setFont(captionFont());
  // While no controller is bound this is 0, so the first tab is drawn as the current one.
  const int current = binding_.index();
  for (int i = 0; i < params_.tabs.size(); ++i) {
    const QRect tab = tabRect(i);
    if (i == current) {
      QPainterPath fill;
      fill.addRoundedRect(QRectF(tab), 5, 5);
      painter.fillPath(fill, Qt::black);
    }
    painter.setPen(i == current ? QColor(Qt::white) : QColor::fromRgba(kIdleCaption));
    // The 4 pixels of padding at the bottom alone lift the centred caption 2 pixels above the
    // tab's middle.
    painter.drawText(tab.marginsRemoved(kTabPadding), Qt::AlignCenter, params_.tabs[i]);
  }
}

void AppTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < params_.tabs.size(); ++i) {
    if (!tabRect(i).contains(event->position().toPoint())) continue;
    // The task holds the bar through a QPointer, so it does nothing if the bar is gone when its
    // body starts.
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
    // The bar may be deleted while the guard waits for an answer, so this test comes before
    // members are read again.
    if (!self || !proceed) co_return;
  }
  if (TabController* controller = binding_.controller()) controller->animateTo(index);
}

}  // namespace glowmere
