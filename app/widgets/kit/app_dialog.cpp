/*
 * Shows modal dialogs that report their result through a signal instead of a nested event loop.
 * Every way of closing ends in finish(), which lets only the first result through; closeWith()
 * supplies a value, while done() and the destructor supply none. showAppDialog() turns that signal
 * into something a coroutine can await. A dialog deletes itself after done(), so callers should
 * not keep plain pointers to it.
 */
#include "widgets/kit/app_dialog.h"
#include "widgets/kit/dialog_actions.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/app_material.h"
#include "widgets/kit/dialog_actions.h"
#include "widgets/kit/nearest_ancestor.h"

namespace glowmere {

QSize AppDialog::boxSize(const DialogSize& size, QSize available) {
  // One factor alone is ignored and the fixed size is used. With 0.5 and 0.25 for width and
  // height, a 1000 by 800 window gives 500 by 200; fractions of a pixel are cut off.
  if (size.widthFactor && size.heightFactor) {
    return {static_cast<int>(available.width() * *size.widthFactor),
            static_cast<int>(available.height() * *size.heightFactor)};
  }
  return {size.width, size.height};
}

AppDialog::AppDialog(QWidget* content, const DialogSize& size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), actions_(new DialogActions(content)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppMaterial(actions_));
  const QWidget* window = parent ? parent->window() : nullptr;
  const QSize available =
      window ? window->size()
             : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableSize()
                                              : QSize(size.width, size.height));
  setFixedSize(boxSize(size, available));
}

AppDialog::~AppDialog() {
  // Covers a dialog deleted without being closed, for example along with its parent, so a waiting
  // coroutine still resumes.
  finish(std::nullopt);
}

void AppDialog::closeWith(QWidget* inside, std::optional<QVariant> value) {
  if (auto* dialog = nearestAncestor<AppDialog>(inside)) {
    // Must come before done(), which finishes with no value and would otherwise win.
    dialog->finish(std::move(value));
    dialog->done(QDialog::Accepted);
  }
}

void AppDialog::done(int code) {
  // Escape and any other close without a value end with none.
  finish(std::nullopt);
  QDialog::done(code);
  deleteLater();
}

void AppDialog::finish(std::optional<QVariant> result) {
  if (finished_) return;
  // Set before the signal, so a slot that closes the dialog again cannot emit a second result.
  finished_ = true;
  emit finishedWith(std::move(result));
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
  // Enter belongs to DialogActions alone; QDialog would otherwise swallow it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AppDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 8, 8);
  // The window background is translucent, so the corners outside this rounded box stay
  // see-through.
  painter.fillPath(box, QColor(0xFF282828));
}

void AppDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Content that focused a field of its own keeps it; otherwise the key handling takes focus.
  const QWidget* focused = focusWidget();
  if (!focused || !actions_->isAncestorOf(focused)) actions_->setFocus();
}

AppDialog* openAppDialog(QWidget* parent, QWidget* content, const DialogSize& size) {
  auto* dialog = new AppDialog(content, size, parent);
  dialog->open();
  return dialog;
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* parent, QWidget* content, DialogSize size) {
  const auto outcome = std::make_unique<DialogOutcome>();
  AppDialog* dialog = openAppDialog(parent, content, size);
  // finishedWith is emitted before the dialog goes away, whatever closes it.
  QObject::connect(dialog, &AppDialog::finishedWith, outcome.get(), &DialogOutcome::delivered);
  // Control does not return to the event loop between opening the dialog and this wait, so a later
  // close by the user finds the coroutine already listening.
  const auto result = co_await qCoro(outcome.get(), &DialogOutcome::delivered);
  co_return result;
}

}  // namespace glowmere
