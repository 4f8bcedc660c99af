#include "kit/widgets/app_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "kit/theme/app_material.h"
#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcDialog, "glowmere.dialogs")

bool onScreen(const QWidget* widget) {
  return widget->windowHandle() && widget->windowHandle()->isExposed();
}

// The rounded dark box the content sits in.
class DialogBox : public QWidget {
 public:
  explicit DialogBox(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(box, QColor::fromRgba(AppDialog::kBoxColor));
  }
};

}  // namespace

QSize AppDialog::boxSize(const DialogOptions& options, QSize available) {
  if (options.widthFactor && options.heightFactor) {
    return {static_cast<int>(available.width() * *options.widthFactor),
            static_cast<int>(available.height() * *options.heightFactor)};
  }
  return {options.width, options.height};
}

AppDialog::AppDialog(QWidget* content, const DialogOptions& options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      options_(options),
      behind_(parent ? parent->window() : nullptr),
      actions_(new DialogActions(content)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The dialog speaks the language of the window it opens over, and follows it when it changes.
  setAttribute(Qt::WA_WindowPropagation);
  unsetLocale();
  setModal(true);
  box_ = new DialogBox(new AppMaterial(actions_), this);
  box_->installEventFilter(this);
  if (behind_) {
    behind_->installEventFilter(this);
    coverWindow();
  } else {
    const QScreen* screen = QApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize(options_.width, options_.height);
    setFixedSize(boxSize(options_, available));
  }
}

AppDialog::~AppDialog() {
  finish(std::nullopt);
}

void AppDialog::coverWindow() {
  // Only the part of the window on its screen: the window manager moves a dialog that reaches past the
  // screen back onto it, over the window's title bar, where the dialog would take the press meant for
  // the close button while it is still closing.
  QRect covered = behind_->geometry();
  if (const QScreen* screen = behind_->screen()) {
    const QRect onScreen = covered.intersected(screen->availableGeometry());
    if (!onScreen.isEmpty()) covered = onScreen;
  }
  setGeometry(covered);
}

void AppDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeBox();
}

void AppDialog::placeBox() {
  // Never larger than the window it covers: a fixed size taller than a small window put the box's
  // title and buttons out of reach.
  QSize box = behind_ ? boxSize(options_, size()).boundedTo(size()) : size();
  if (options_.growToContent && behind_) {
    box.setWidth(std::min(std::max(box.width(), box_->sizeHint().width()), width()));
    const int needed =
        box_->hasHeightForWidth() ? box_->heightForWidth(box.width()) : box_->minimumSizeHint().height();
    box.setHeight(std::min(std::max(box.height(), needed), height()));
  }
  box_->setGeometry(QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box));
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::LayoutRequest) {
    // The content changed what it needs, a language change for one.
    if (options_.growToContent) QTimer::singleShot(0, this, [this] { placeBox(); });
  }
  if (watched == behind_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        coverWindow();
        break;
      case QEvent::Show:
        // Opened while the window was hidden: it appears with the window, over it.
        if (waitingForWindow_) {
          waitingForWindow_ = false;
          coverWindow();
          QTimer::singleShot(0, this, [this] { openWatched(); });
        }
        break;
      case QEvent::WindowActivate:
        // The window raised or focused while a modal dialog is open hands both to the dialog.
        if (isVisible()) bringToFront();
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AppDialog::bringToFront() {
  raise();
  activateWindow();
}

void AppDialog::openOverWindow() {
  if (behind_ && !behind_->isVisible()) {
    waitingForWindow_ = true;
    return;
  }
  openWatched();
}

void AppDialog::openWatched() {
  open();
  QTimer::singleShot(options_.showLimit, this, [this] { checkShown(false); });
}

void AppDialog::checkShown(bool raisedAgain) {
  if (finished_ || !isVisible() || onScreen(this)) return;
  // A window hidden or minimised takes its dialog with it: the dialog waits for the window.
  if (behind_ && !onScreen(behind_)) {
    QTimer::singleShot(options_.showLimit, this, [this] { checkShown(false); });
    return;
  }
  if (!raisedAgain) {
    // Opened behind its window, or over it before the window system placed it: once more on top.
    bringToFront();
    QTimer::singleShot(options_.showLimit, this, [this] { checkShown(true); });
    return;
  }
  qCWarning(lcDialog) << "A dialog did not reach the screen within" << options_.showLimit.count()
                      << "ms of being raised again; it is closed without a result so that its window stays "
                         "usable.";
  reject();
}

void AppDialog::closeWith(QWidget* inside, std::optional<QVariant> value) {
  if (auto* dialog = nearestAncestor<AppDialog>(inside)) {
    dialog->finish(std::move(value));
    dialog->done(QDialog::Accepted);
  }
}

void AppDialog::done(int code) {
  // Escape, the barrier and any other close without a value end with none.
  finish(std::nullopt);
  QDialog::done(code);
  deleteLater();
}

void AppDialog::finish(std::optional<QVariant> result) {
  if (finished_) return;
  finished_ = true;
  emit finishedWith(std::move(result));
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
  // Enter belongs to DialogActions alone; QDialog would otherwise swallow it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Escape && !options_.barrierDismissible) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
  // A press that no child took landed on the barrier. It never reaches the page behind.
  event->accept();
  // Judged against the box as its content now needs it: content that grew since the box was last
  // placed (a rebuilt button row) waits for a deferred placement, and a press on the grown part is
  // no press on the barrier.
  if (options_.growToContent) placeBox();
  if (options_.barrierDismissible && !box_->geometry().contains(event->position().toPoint())) reject();
}

void AppDialog::paintEvent(QPaintEvent*) {
  if (!behind_) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
}

void AppDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  bringToFront();
  // Content that focused a field of its own keeps it; otherwise the key handling takes focus.
  const QWidget* focused = focusWidget();
  if (!focused || !actions_->isAncestorOf(focused)) actions_->setFocus();
}

AppDialog* openAppDialog(QWidget* parent, QWidget* content, const DialogOptions& options) {
  auto* dialog = new AppDialog(content, options, parent);
  dialog->openOverWindow();
  return dialog;
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* parent, QWidget* content, DialogOptions options) {
  const auto outcome = std::make_unique<DialogOutcome>();
  AppDialog* dialog = openAppDialog(parent, content, options);
  // finishedWith is emitted before the dialog goes away, whatever closes it.
  QObject::connect(dialog, &AppDialog::finishedWith, outcome.get(), &DialogOutcome::delivered);
  const auto result = co_await qCoro(outcome.get(), &DialogOutcome::delivered);
  co_return result;
}

}  // namespace glowmere
