#include "kit/widgets/outside_tap_passes_through.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace glowmere {

namespace {

// The toolkit drops the release of a press that closed a pop-up; this hands the next release to
// the widget that got the replayed press, so the tap completes there.
class ReleaseRelay : public QObject {
 public:
  explicit ReleaseRelay(QWidget* target) : QObject(target), target_(target) {
    qApp->installEventFilter(this);
  }
  ~ReleaseRelay() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease || !watched->isWindowType()) return false;
    const auto* release = static_cast<QMouseEvent*>(event);
    if (target_) {
      const QPointF global = release->globalPosition();
      QMouseEvent relay(QEvent::MouseButtonRelease, target_->mapFromGlobal(global), global, release->button(),
                        release->buttons(), release->modifiers());
      QApplication::sendEvent(target_, &relay);
    }
    deleteLater();
    return true;
  }

 private:
  QPointer<QWidget> target_;
};

}  // namespace

OutsideTapPassesThrough::OutsideTapPassesThrough(QMenu* menu, QWidget* opener)
    : QObject(menu), menu_(menu), opener_(opener) {
  // The toolkit's own replay differs between platforms; this one is the same everywhere.
  menu->setAttribute(Qt::WA_NoMouseReplay);
  // The application's filter sees a press at the window it arrived at, before the toolkit hands
  // it to the menu.
  qApp->installEventFilter(this);
}

OutsideTapPassesThrough::~OutsideTapPassesThrough() {
  qApp->removeEventFilter(this);
}

QWidget* OutsideTapPassesThrough::widgetUnder(const QPointF& global, const QWindow* arrivedAt) const {
  if (arrivedAt && arrivedAt != menu_->windowHandle()) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->windowHandle() != arrivedAt) continue;
      QWidget* child = window->childAt(window->mapFromGlobal(global.toPoint()));
      return child ? child : window;
    }
  }
  return QApplication::widgetAt(global.toPoint());
}

bool OutsideTapPassesThrough::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return false;
  if (watched != menu_) {
    if (watched->isWindowType()) pressedWindow_ = static_cast<QWindow*>(watched);
    return false;
  }
  const auto* press = static_cast<QMouseEvent*>(event);
  const QPointer<QWindow> arrivedAt = std::exchange(pressedWindow_, nullptr);
  if (menu_->rect().contains(press->position().toPoint())) return false;
  const QPointF global = press->globalPosition();
  QWidget* target = widgetUnder(global, arrivedAt);
  menu_->close();
  if (target && opener_ && (target == opener_ || opener_->isAncestorOf(target))) return true;
  if (target) {
    QMouseEvent replay(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, press->button(),
                       press->buttons(), press->modifiers());
    QApplication::sendEvent(target, &replay);
    new ReleaseRelay(target);
  }
  return true;
}

}  // namespace glowmere
