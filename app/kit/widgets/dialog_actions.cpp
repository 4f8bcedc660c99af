/*
 * Carries Enter from a dialog's widgets to the step its button row has registered. A key press
 * that the focused child ignores climbs to DialogActions, which has its controller run the step;
 * rows find that controller through maybeOf().
 */
#include "kit/widgets/dialog_actions.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "kit/widgets/app_text_box.h"
#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

void DialogActionsController::registerDefault(const void* owner, std::function<void()> step) {
  owner_ = owner;
  step_ = std::move(step);
}

void DialogActionsController::unregister(const void* owner) {
  // A new row may register before the old one lets go; the late call must not clear the new row's
  // step.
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
  // With no step registered the event stays unaccepted and goes on to the parent.
  event->setAccepted(controller_->invokeDefault());
}

}  // namespace glowmere
