/*
 * Shows modal dialogs and carries Enter and the closing value through them. A button row registers
 * its default step with the controller of the enclosing DialogActions when shown, and Enter in
 * that widget runs the step. Every way of closing ends in finish(), which lets just the first
 * result out through finishedWith. showAppDialog relays that signal through an object of its own,
 * so its coroutine does not depend on the dialog's lifetime.
 */
#include "widgets/app_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "theme/app_material.h"
#include "widgets/app_button.h"
#include "widgets/app_text_box.h"
#include "widgets/nearest_ancestor.h"

namespace glowmere {

void DialogActionsController::registerDefault(const void* owner, std::function<void()> step) {
  owner_ = owner;
  step_ = std::move(step);
}

void DialogActionsController::unregister(const void* owner) {
  // When row B is shown before row A hides, B has already replaced A, and A's late call must not
  // clear B's step.
  if (owner_ != owner) return;
  owner_ = nullptr;
  step_ = nullptr;
}

bool DialogActionsController::invokeDefault() {
  if (!step_) return false;
  // A copy: the step may replace the row that registered it.
  const auto step = step_;
  step();
  return true;
}

DialogActions::DialogActions(QWidget* child, QWidget* parent) : QWidget(parent) {
  // Needed so that showEvent can give this widget the focus and key presses arrive here.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

std::shared_ptr<DialogActionsController> DialogActions::maybeOf(const QWidget* widget) {
  const auto* actions = nearestAncestor<DialogActions>(widget);
  return actions ? actions->controller() : nullptr;
}

void DialogActions::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || event->isAutoRepeat() || isEditableTextField(window()->focusWidget())) {
    event->ignore();
    return;
  }
  // Enter counts as handled once a row is registered, even if that row has no enabled primary
  // button. With no row it passes on to the parent.
  event->setAccepted(controller_->invokeDefault());
}

DialogButtons::DialogButtons(std::vector<QWidget*> children, QWidget* parent) : QWidget(parent) {
  setFixedHeight(35);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  // For the list {ok, cancel} the row holds the stretch, cancel, then ok at the right end.
  for (auto it = children.rbegin(); it != children.rend(); ++it) row->addWidget(*it);
  children_.assign(children.begin(), children.end());
}

DialogButtons::~DialogButtons() {
  // The weak pointer covers the case where the dialog's controller is destroyed before its row.
  if (auto controller = registered_.lock()) controller->unregister(this);
}

bool DialogButtons::event(QEvent* event) {
  // The row on screen is the one Enter acts on; a hidden or replaced row lets go.
  if (event->type() == QEvent::Show) registerWithDialog();
  if (event->type() == QEvent::Hide) {
    if (auto controller = registered_.lock()) controller->unregister(this);
  }
  return QWidget::event(event);
}

void DialogButtons::registerWithDialog() {
  const auto controller = DialogActions::maybeOf(this);
  if (!controller) return;
  // A row moved into another dialog must not stay the default of the one it left.
  if (auto previous = registered_.lock(); previous && previous != controller) previous->unregister(this);
  registered_ = controller;
  controller->registerDefault(this, [this] {
    // The button is looked up at the press, not at registration, so a button enabled since then
    // counts.
    const auto action = defaultAction();
    if (action) action();
  });
}

std::function<void()> DialogButtons::defaultAction() const {
  // Searching from the end finds the leftmost qualifying button. A child deleted meanwhile reads
  // as null and is skipped.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const auto* button = qobject_cast<const AppButton*>(it->data());
    if (button && button->params().style == AppButtonStyle::primary && button->params().onPressed) {
      return button->params().onPressed;
    }
  }
  return nullptr;
}

QSize AppDialog::boxSize(const DialogSize& size, QSize available) {
  // One factor alone is ignored and the fixed size holds. With factors 0.5 wide and 0.8 high, a
  // 1001 by 700 area gives 500 by 560, fractions cut off.
  if (size.widthFactor && size.heightFactor) {
    return {static_cast<int>(available.width() * *size.widthFactor),
            static_cast<int>(available.height() * *size.heightFactor)};
  }
  return {size.width, size.height};
}

AppDialog::AppDialog(QWidget* content, const DialogSize& size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), actions_(new DialogActions(content)) {
  // Keeps the area outside the rounded corners drawn in paintEvent see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppMaterial(actions_));
  // Fractions refer to the parent's whole window, then to the primary screen; with neither, the
  // plain width and height stand in.
  const QWidget* window = parent ? parent->window() : nullptr;
  const QSize available =
      window ? window->size()
             : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableSize()
                                              : QSize(size.width, size.height));
  setFixedSize(boxSize(size, available));
}

AppDialog::~AppDialog() {
  // A dialog deleted without being closed, for example along with its parent, still releases
  // whoever awaits its result.
  finish(std::nullopt);
}

void AppDialog::closeWith(QWidget* inside, std::optional<QVariant> value) {
  if (auto* dialog = nearestAncestor<AppDialog>(inside)) {
    // The value has to go out before done(), which itself finishes with none; the second finish
    // then does nothing.
    dialog->finish(std::move(value));
    dialog->done(QDialog::Accepted);
  }
}

void AppDialog::done(int code) {
  // Escape and any other close without a value end with none.
  finish(std::nullopt);
  QDialog::done(code);
  // The dialog frees itself after closing, so a pointer from openAppDialog must not be used beyond
  // that.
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
  QDialog::keyPressEvent(event);
}

void AppDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(box, QColor(0xFF282828));
}

void AppDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Content that focused a field of its own keeps it; otherwise the key handling takes focus.
  const QWidget* focused = focusWidget();
  // Without focus inside actions_, Enter would never reach its key handler.
  if (!focused || !actions_->isAncestorOf(focused)) actions_->setFocus();
}

AppDialog* openAppDialog(QWidget* parent, QWidget* content, const DialogSize& size) {
  auto* dialog = new AppDialog(content, size, parent);
  dialog->open();
  return dialog;
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* parent, QWidget* content, DialogSize size) {
  // Held by the coroutine frame, so it lives until the result has been taken.
  const auto outcome = std::make_unique<DialogOutcome>();
  AppDialog* dialog = openAppDialog(parent, content, size);
  // finishedWith is emitted before the dialog goes away, whatever closes it.
  QObject::connect(dialog, &AppDialog::finishedWith, outcome.get(), &DialogOutcome::delivered);
  const auto result = co_await qCoro(outcome.get(), &DialogOutcome::delivered);
  co_return result;
}

}  // namespace glowmere
