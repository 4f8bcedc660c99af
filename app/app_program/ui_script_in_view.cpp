#include "app_program/ui_script_in_view.h"

#include <QAbstractButton>

namespace glowmere {

namespace {

QString describeRect(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect placeIn(const QWidget& widget, const QWidget& window) {
  return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

// Room a button keeps between its text and its edges.
constexpr int kButtonTextInset = 4;

// The size below which the control shows its content cut. A button's text may take its padding: a
// dialog's row of buttons is lower than a button's own hint, and its text still shows whole.
QSize neededSize(const QWidget& control) {
  const auto* button = qobject_cast<const QAbstractButton*>(&control);
  if (button == nullptr || button->text().isEmpty()) {
    return control.minimumSizeHint();
  }
  const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
  return {button->fontMetrics().horizontalAdvance(button->text()) + icon + 2 * kButtonTextInset,
          button->fontMetrics().height()};
}

}  // namespace

std::optional<QString> hiddenPartOf(const QWidget& control) {
  const QWidget& window = *control.window();
  const QRect whole = placeIn(control, window);
  // The walk ends at the control's own window: a dialog's parent is the window it stands over, which
  // does not contain it.
  for (const QWidget* above = control.isWindow() ? nullptr : control.parentWidget(); above != nullptr;
       above = above == &window ? nullptr : above->parentWidget()) {
    const QRect around = placeIn(*above, window);
    if (!around.contains(whole)) {
      return QStringLiteral("only %1 of %2 lies inside %3")
          .arg(describeRect(around & whole), describeRect(whole),
               QString::fromLatin1(above->metaObject()->className()));
    }
  }
  const QSize needs = neededSize(control);
  if (whole.width() < needs.width() || whole.height() < needs.height()) {
    return QStringLiteral("it is cut to %1 of the %2x%3 its content needs")
        .arg(describeRect(whole))
        .arg(needs.width())
        .arg(needs.height());
  }
  const auto* card = window.findChild<const QWidget*>(QStringLiteral("onboardingCard"));
  if (card != nullptr && card->isVisible() && !card->isAncestorOf(&control) &&
      placeIn(*card, window).intersects(whole)) {
    return QStringLiteral("the tutorial's card at %1 covers it at %2")
        .arg(describeRect(placeIn(*card, window)), describeRect(whole));
  }
  return std::nullopt;
}

}  // namespace glowmere
