/*
 * Lays out a dialog's buttons and keeps the row registered with the enclosing DialogActions while
 * it is shown. Show and hide events drive the registration. The default button is looked up at the
 * moment of the press, so a style or callback changed since the row appeared counts.
 */
#include "kit/widgets/dialog_buttons.h"

#include <QEvent>
#include <QHBoxLayout>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/dialog_actions.h"

namespace glowmere {

namespace {

constexpr int kButtonGap = 4;

}  // namespace

DialogButtons::DialogButtons(std::vector<QWidget*> children, QWidget* parent) : QWidget(parent) {
  setFixedHeight(35);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  // Buttons stand 4 apart: a caller's own spacer gives the gap, else the row puts one in.
  const QWidget* previous = nullptr;
  // Walking backwards puts the last child leftmost, after the stretch: a list of OK, Cancel shows
  // Cancel, the gap, then OK at the right end.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const bool spacer = qobject_cast<const AppSpacer*>(*it) != nullptr;
    if (previous && !spacer && !qobject_cast<const AppSpacer*>(previous)) row->addSpacing(kButtonGap);
    row->addWidget(*it);
    previous = *it;
  }
  children_.assign(children.begin(), children.end());
}

DialogButtons::~DialogButtons() {
  // The controller may already be gone: DialogActions drops its members before QWidget deletes the
  // children, and the weak pointer then locks to null.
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
  // A row moved into another dialog must not stay the old one's default.
  if (auto previous = registered_.lock(); previous && previous != controller) previous->unregister(this);
  registered_ = controller;
  controller->registerDefault(this, [this] {
    const auto action = defaultAction();
    if (action) action();
  });
}

std::function<void()> DialogButtons::defaultAction() const {
  // Of two enabled primary buttons the later in the list, so the one further left, wins. A deleted
  // child reads as null and is skipped.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const auto* button = qobject_cast<const AppButton*>(it->data());
    if (button && button->params().style == AppButtonStyle::primary && button->params().onPressed) {
      return button->params().onPressed;
    }
  }
  return nullptr;
}

}  // namespace glowmere
