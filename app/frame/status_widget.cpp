/*
 * Lays out the application's content with a small status box in the bottom left corner, over a
 * strip that the layout keeps free. The box shows the audio input's name, an icon when the engine
 * is stopped or failed, and a signal graph. Both texts and icon start from a direct read of the
 * engine and are then kept current by app events, which end in showStatus() and
 * refreshAudioDevice(). Start-up is staged: listening begins from the event loop after
 * construction, and the graph is added only after the box's first paint.
 */
#include "frame/status_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "bridge/bridge_errors.h"
#include "editors/signal_graph.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/elided_label.h"
#include "logging/logger.h"

namespace glowmere {

namespace {

constexpr int kBoxRadius = 8;
// The top byte is the alpha: 0x80 is 128 of 255, about half. Such values have to go through
// QColor::fromRgba(), because building a QColor directly from a QRgb ignores the alpha.
constexpr QRgb kBoxColor = 0x80000000;
constexpr QRgb kPausedColor = 0xFFE53935;
const QString kInitializing = QStringLiteral("Initializing...");

void logReadFailure(const QString& what, const std::exception& failure) {
  logging::Logger(QStringLiteral("glowmere.status"))
      .log(logging::log_levels::kWarning,
           QStringLiteral("Reading the %1 failed: %2").arg(what, engine::describeFailure(failure)));
}

// The half-transparent rounded panel under the device line and the graph.
class StatusBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
    painter.fillPath(path, QColor::fromRgba(kBoxColor));
  }
};

}  // namespace

StatusIcon::StatusIcon(StatusIconKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setFixedSize(kSize, kSize);
}

void StatusIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn a little inside the widget so that the 1.6 wide round-capped strokes are not cut off at
  // its edge.
  const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  switch (kind_) {
    case StatusIconKind::paused: {
      // Two bars of a third each leave the middle third as the gap.
      const double bar = area.width() / 3;
      painter.fillRect(QRectF(area.left(), area.top(), bar, area.height()), QColor::fromRgba(kPausedColor));
      painter.fillRect(QRectF(area.right() - bar, area.top(), bar, area.height()),
                       QColor::fromRgba(kPausedColor));
      break;
    }
    case StatusIconKind::powerOff: {
      painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
      // The ring open at the top, and the stroke through the gap.
      painter.drawArc(area, 120 * 16, -240 * 16);
      painter.drawLine(QPointF(area.center().x(), area.top() - 0.5),
                       QPointF(area.center().x(), area.center().y()));
      break;
    }
    case StatusIconKind::error: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kPausedColor));
      painter.drawEllipse(area);
      painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
      const double x = area.center().x();
      painter.drawLine(QPointF(x, area.top() + 3), QPointF(x, area.center().y() + 1));
      painter.drawPoint(QPointF(x, area.bottom() - 2.5));
      break;
    }
  }
}

StatusWidget::StatusWidget(QWidget* child, StatusEngine engine, QWidget* parent)
    : QWidget(parent), engine_(engine), box_(new StatusBox(this)) {
  auto* layout = new QVBoxLayout(this);
  // The bottom margin keeps the child clear of the strip. The box itself is in no layout;
  // placeBox() positions it.
  layout->setContentsMargins(0, 0, 0, kReservedHeight);
  layout->setSpacing(0);
  layout->addWidget(child);

  box_->setObjectName(QStringLiteral("statusBox"));
  box_->setFixedSize(kBoxWidth, kBoxHeight);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  deviceLabel_ = new ElidedLabel(kInitializing);
  deviceLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  row->addWidget(deviceLabel_, 1);
  iconSlot_ = new QWidget;
  // The slot keeps its size when empty, so the device name does not shift or change its width as
  // icons come and go.
  iconSlot_->setFixedSize(StatusIcon::kSize, StatusIcon::kSize);
  auto* iconLayout = new QHBoxLayout(iconSlot_);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(iconSlot_);
  // The row takes whatever height the graph leaves: the whole box at first, and the part above the
  // graph once addGraph() has run.
  column->addLayout(row, 1);
  // The box was created before the child joined this widget, so it has to be lifted above it.
  box_->raise();

  // The label keeps its initial text until the answer arrives; a failed read leaves the text as it
  // is.
  refreshAudioDevice(this);
  // After the first frame, so the relay above is in place.
  QTimer::singleShot(0, this, [this] { initEngineStatus(this); });
}

QString StatusWidget::deviceText() const {
  return deviceLabel_->text();
}

std::optional<StatusIconKind> StatusWidget::iconKind() const {
  // findChild() searches all levels, so it also finds an icon wrapped in a tooltip.
  if (auto* icon = iconSlot_->findChild<StatusIcon*>()) return icon->kind();
  return std::nullopt;
}

QString StatusWidget::iconTooltip() const {
  if (auto* tooltip = iconSlot_->findChild<AppTooltip*>()) return tooltip->message();
  return {};
}

QCoro::Task<> StatusWidget::initEngineStatus(QPointer<StatusWidget> self) {
  // Listening starts before the status is read, so a change that happens during the read is not
  // missed. The listener holds a plain pointer, which is why the subscription belongs to the
  // widget and must not outlive it.
  self->subscription_ = AppEvents::of(self).listen(
      [widget = self.data()](const engine::AppEvent& event) { widget->onAppEvent(event); });
  engine::EngineStatusApi& status = self->engine_.status;
  try {
    engine::EngineStatus current = co_await status.qxrootApiEngineStatusGetEngineStatus();
    // The widget may have been destroyed during the wait; nothing of it may be touched before this
    // check.
    if (!self) co_return;
    self->status_ = std::move(current);
    self->showStatus();
  } catch (const std::exception& failure) {
    logReadFailure(QStringLiteral("engine status"), failure);
  }
}

QCoro::Task<> StatusWidget::refreshAudioDevice(QPointer<StatusWidget> self) {
  engine::AudioApi& audio = self->engine_.audio;
  try {
    engine::AudioConfig device = co_await audio.qxrootApiAudioAudioDevice();
    if (!self) co_return;
    self->device_ = std::move(device);
    self->deviceLabel_->setText(self->device_->name);
  } catch (const std::exception& failure) {
    logReadFailure(QStringLiteral("audio input device"), failure);
  }
}

void StatusWidget::onAppEvent(const engine::AppEvent& event) {
  if (const auto* changed = event.as<engine::AppEvent_EngineStatusChanged>()) {
    status_ = changed->field0;
    showStatus();
  }
  // Runs for each event of whatever kind, not only for status changes, so the name follows the
  // device without an event of its own.
  refreshAudioDevice(this);
}

void StatusWidget::showStatus() {
  // Deleted at once rather than later: iconKind() and iconTooltip() search the slot's children and
  // would otherwise still find the old icon.
  delete icon_;
  icon_ = nullptr;
  const auto* error = status_ ? status_->as<engine::EngineStatus_Error>() : nullptr;
  if (status_ && status_->as<engine::EngineStatus_Stopped>()) {
    icon_ = new StatusIcon(StatusIconKind::paused);
  } else if (error && error->field0.as<engine::EngineError_AudioDeviceNotFound>()) {
    icon_ = new AppTooltip(AppLocalizations::of(*this).audioDeviceNotConnected(),
                           new StatusIcon(StatusIconKind::powerOff));
  } else if (error) {
    // An error other than the missing device is read as Unexpected without a check, so a further
    // error kind needs its own branch before this one.
    icon_ = new AppTooltip(error->field0.as<engine::EngineError_Unexpected>()->field0,
                           new StatusIcon(StatusIconKind::error));
  }
  // With no status yet, or one that is neither stopped nor an error, the slot stays empty.
  if (icon_) iconSlot_->layout()->addWidget(icon_);
}

void StatusWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The tooltip's text is taken from the catalogue when the icon is built, so a language change
  // builds it again.
  if (event->type() == QEvent::LocaleChange) showStatus();
}

bool StatusWidget::event(QEvent* event) {
  // Once placed, the box waits for its first paint to add the graph.
  if (event->type() == QEvent::Polish && !graph_) box_->installEventFilter(this);
  return QWidget::event(event);
}

bool StatusWidget::eventFilter(QObject* watched, QEvent* event) {
  // After the first frame: the graph's GL set-up does not hold up the window's first paint.
  if (watched == box_ && event->type() == QEvent::Paint && !graph_) {
    // Removed on the first paint so that later paints do not queue the graph again; the guard in
    // addGraph() covers the case where it is already there.
    box_->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { addGraph(); });
  }
  return QWidget::eventFilter(watched, event);
}

void StatusWidget::addGraph() {
  if (graph_) return;
  // The graph reuses the box's radius so that its rounded corners follow the panel's outline.
  graph_ = new SignalGraph(CornerRadii{0, 0, kBoxRadius, kBoxRadius}, box_);
  graph_->setFixedSize(kBoxWidth, kGraphHeight);
  box_->layout()->addWidget(graph_);
}

void StatusWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBox();
}

void StatusWidget::placeBox() {
  // Being outside the layout, the box has to be moved on each resize to keep its distance from the
  // bottom edge.
  box_->move(kMargin, height() - kMargin - kBoxHeight);
  box_->raise();
}

}  // namespace glowmere
