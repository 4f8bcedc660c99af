/*
 * Keeps a trigger widget in the page and floats a draggable pane above the window's other content.
 * The pane is a child of the window, made on the first show; opening, dragging and window resizes
 * all end in placePane(), which clamps the wanted position and stores the result. The clamp reads
 * bounds_, so measure() has to run first whenever the layout may have changed.
 */
#include "kit/widgets/tool_panel_builder.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/nearest_ancestor.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"

namespace glowmere {

namespace {

constexpr QRgb kPaneFill = 0xFF282828;
constexpr double kCornerRadius = 5;

// The title bar: carries the pane's drag.
class TitleBar : public QWidget {
 public:
  TitleBar(const QString& title, std::function<void()> onClose, std::function<void(QPointF)> onDrag)
      : onDrag_(std::move(onDrag)) {
    setObjectName(QStringLiteral("toolPanelTitleBar"));
    setFixedHeight(ToolPanelBuilder::kTitleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new AppLabel({title});
    label->setObjectName(QStringLiteral("toolPanelTitle"));
    row->addWidget(label);
    row->addStretch(1);
    auto* close = new AppIconButton({new AppIcon({AppIcons::close}), std::move(onClose)});
    close->setObjectName(QStringLiteral("toolPanelClose"));
    row->addWidget(close);
  }

 protected:
  // Accepting the press keeps the following moves coming to this bar.
  void mousePressEvent(QMouseEvent* event) override {
    last_ = event->globalPosition();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Global positions are used because the bar moves along with the pane; local ones would shift
    // under a still cursor.
    const QPointF delta = event->globalPosition() - last_;
    last_ = event->globalPosition();
    onDrag_(delta);
  }

 private:
  std::function<void(QPointF)> onDrag_;
  QPointF last_;
};

// A box of fixed size over the page: the title bar above the built content.
class Pane : public QWidget {
 public:
  Pane(QWidget* overlay, const ToolPanelBuilder::Params& params, std::function<void()> onClose,
       std::function<void(QPointF)> onDrag)
      : QWidget(overlay) {
    setObjectName(QStringLiteral("toolPanelPane"));
    setFixedSize(qRound(params.width), qRound(params.height));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 127));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(params.title, std::move(onClose), std::move(onDrag)));
    column->addWidget(params.builder(), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, QColor::fromRgba(kPaneFill));
  }
};

}  // namespace

// With bounds from 100 to 500 and a pane 200 wide, x = 400 becomes 300. With bounds only 150 wide,
// right minus width falls below left, and std::max raises the upper limit to left, since
// std::clamp needs its limits in order.
QPointF clampPanePosition(QPointF p, const std::optional<QRectF>& bounds, QSizeF size) {
  if (!bounds) return p;
  const double left = bounds->left();
  const double top = bounds->top();
  const double x = std::clamp(p.x(), left, std::max(left, bounds->right() - size.width()));
  const double y = std::clamp(p.y(), top, std::max(top, bounds->bottom() - size.height()));
  return {x, y};
}

// The initialisers run in the order the members are declared, so params_ is filled before its
// triggerBuilder is called.
ToolPanelBuilder::ToolPanelBuilder(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      panel_(std::make_shared<ToolPanel>(*this)),
      trigger_(params_.triggerBuilder()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(trigger_);
}

void ToolPanelBuilder::setTitle(const QString& title) {
  params_.title = title;
  // Without a pane the stored title is enough, as the Pane constructor reads it from params_.
  if (!pane_) return;
  if (auto* label = pane_->findChild<AppLabel*>(QStringLiteral("toolPanelTitle"))) label->setParams({title});
}

// The pane belongs to the window, not to this widget, so it is deleted here. If the window went
// first, the QPointer is already null and the delete does nothing.
ToolPanelBuilder::~ToolPanelBuilder() {
  if (window_) window_->removeEventFilter(this);
  delete pane_;
}

void ToolPanelBuilder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing again in the same window needs no new filter; after a move to another window the
  // filter moves along.
  if (window_ == window()) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window();
  window_->installEventFilter(this);
  lastWindowSize_ = window_->size();
  measure();
}

bool ToolPanelBuilder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize && window_->size() != lastWindowSize_) {
    lastWindowSize_ = window_->size();
    // Filters see the resize before the window's layout passes it on: measure once it has.
    QMetaObject::invokeMethod(
        this,
        [this] {
          measure();
          if (pane_) placePane(panePosition_);
        },
        Qt::QueuedConnection);
  }
  // The window still has to handle the event itself.
  return false;
}

void ToolPanelBuilder::measure() {
  if (!window_) return;
  triggerPosition_ = QPointF(trigger_->mapTo(window_, QPoint(0, 0)));
  QWidget* bounds = params_.bounds;
  // Bounds behind another window, or not on screen, bound nothing.
  if (bounds && bounds->isVisible() && bounds->window() == window_) {
    // Only what shows of the bounds: in a page scrolled in a small window, part of them lies out of
    // the window, and a pane placed there could not be reached.
    QRect shown(bounds->mapTo(window_, QPoint(0, 0)), bounds->size());
    // Each ancestor clips what shows of the bounds; the window's own rectangle is applied last.
    for (const QWidget* above = bounds->parentWidget(); above && above != window_;
         above = above->parentWidget())
      shown &= QRect(above->mapTo(window_, QPoint(0, 0)), above->size());
    bounds_ = QRectF(shown & window_->rect());
  } else {
    bounds_.reset();
  }
}

// Needs an existing pane. The fractional position is kept and only the move is rounded, so small
// drag steps add up.
void ToolPanelBuilder::placePane(QPointF position) {
  panePosition_ = clampPanePosition(position, bounds_, {params_.width, params_.height});
  pane_->move(panePosition_.toPoint());
}

void ToolPanelBuilder::showPane() {
  // A show may be asked for before showEvent() has recorded the window.
  if (!window_) {
    window_ = window();
    window_->installEventFilter(this);
    lastWindowSize_ = window_->size();
  }
  if (!pane_) {
    pane_ = new Pane(
        window_, params_, [this] { hidePane(); }, [this](QPointF delta) { dragBy(delta); });
    // The pane's parent chain leads to the window and does not pass through this builder, so the
    // link is stored as a property.
    pane_->setProperty(kScopeOwnerProperty, QVariant::fromValue<QObject*>(this));
  }
  // Layouts may have moved the trigger since the last measurement.
  measure();
  placePane(triggerPosition_);
  pane_->show();
  pane_->raise();
}

void ToolPanelBuilder::hidePane() {
  if (pane_) pane_->hide();
}

// Steps start from the clamped position: at a left edge of 0, dragging by -30 and then +10 leaves
// the pane at 10.
void ToolPanelBuilder::dragBy(QPointF delta) {
  placePane(panePosition_ + delta);
}

}  // namespace glowmere
