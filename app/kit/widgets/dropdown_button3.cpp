/*
 * Builds a closed button and a popup menu from the same parameters, replacing their contents
 * instead of updating them. A press or Enter goes to toggle(), which closes the open menu or has
 * open() make a new one; a triggered entry reports its index through onSelected. The label changes
 * only when the owner answers with setParams(). The chevron follows isOpen() at the time of the
 * build, so buildButton() has to run after each opening and closing.
 */
#include "kit/widgets/dropdown_button3.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/dialog_actions.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/outside_tap_passes_through.h"

namespace glowmere {

namespace {

// Matches the item padding of 12px 10px in menuStyle(), so that entries drawn by widgets line up
// with plain text ones; change both together.
constexpr QMargins kMenuItemPadding{10, 12, 10, 12};

QWidget* chevron(char32_t glyph) {
  return new AppIcon({glyph});
}

QString menuStyle() {
  return QStringLiteral(
      "QMenu { background: #282828; color: white; padding: 0px; }"
      "QMenu::item { padding: 12px 10px; }"
      "QMenu::item:selected { background: rgba(255,255,255,20); }");
}

// A menu reads "&" in an action's text as a mnemonic mark; doubled, an entry's name shows whole.
QString actionText(QString label) {
  return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The child widgets of the closed button only show; the button takes the pointer.
void passPointerThrough(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Turns Enter on the closed button into a toggle, as Space already is. Inside a dialog Enter
// goes on to the dialog, whose default button it presses.
class EnterToggles : public QObject {
 public:
  EnterToggles(QObject* parent, std::function<void()> toggle) : QObject(parent), toggle_(std::move(toggle)) {}

 protected:
  // Returning true consumes the key; false lets the button and then its parents have it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (DialogActions::maybeOf(qobject_cast<QWidget*>(watched))) return false;
    toggle_();
    return true;
  }

 private:
  std::function<void()> toggle_;
};

}  // namespace

DropdownButton3::DropdownButton3(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), button_(new QPushButton) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  button_->setFlat(true);
  button_->setFocusPolicy(Qt::StrongFocus);
  // In a dialog a button would otherwise click itself on Enter.
  button_->setAutoDefault(false);
  // Connected to pressed, not clicked, so the menu opens as the mouse button goes down.
  connect(button_, &QPushButton::pressed, this, &DropdownButton3::toggle);
  button_->installEventFilter(new EnterToggles(button_, [this] { toggle(); }));
  measure();
  buildButton();
}

void DropdownButton3::setParams(Params params) {
  // Looks at the list about to be replaced, so it has to be read before the move. Going from no
  // entries to two measures the width; a third list after that keeps it.
  const bool firstEntries = params_.entries.empty();
  params_ = std::move(params);
  if (firstEntries) {
    measure();
    updateGeometry();
  }
  buildButton();
}

// The width comes from the first entries only, laid out as in the menu.
void DropdownButton3::measure() {
  const QFontMetrics metrics(button_->font());
  int widest = 0;
  for (const Entry& entry : params_.entries) {
    int width = kMenuItemPadding.left() + kMenuItemPadding.right();
    if (entry.labelWidget) {
      // The factories must return a new widget on each call: this copy is deleted after measuring,
      // while the closed button and each menu row take their own.
      std::unique_ptr<QWidget> copy(entry.labelWidget());
      width += copy->sizeHint().width();
    } else {
      width += metrics.horizontalAdvance(entry.label);
    }
    if (entry.trailingIcon) {
      std::unique_ptr<QWidget> copy(entry.trailingIcon());
      width += copy->sizeHint().width();
    }
    widest = std::max(widest, width);
  }
  std::unique_ptr<QWidget> icon(params_.closedIcon ? params_.closedIcon() : chevron(AppIcons::chevronDown));
  // With a widest label of 100 and an icon of 24, this is 20 + 100 + 24 + 8 + 16 = 168. Without
  // entries the same icon gives 48, and the minimum of 112 applies.
  measuredWidth_ =
      std::max(kMinimumWidth, widest + icon->sizeHint().width() + 2 * kContentPadding + kMeasuringAllowance);
}

QSize DropdownButton3::sizeHint() const {
  const int width = params_.width.value_or(measuredWidth_);
  return {width, button_->sizeHint().height()};
}

void DropdownButton3::buildButton() {
  button_->setStyleSheet(params_.buttonStyle);
  if (params_.expandedInsets) {
    layout()->setContentsMargins(params_.expandedInsets->left(), 0, params_.expandedInsets->right(), 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    // Never wider than its own width, narrower when the parent offers less.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMinimumWidth(0);
  }

  // The old layout has to go first, as a widget that still has one refuses another. Only child
  // widgets are deleted next, so the Enter filter, a plain QObject child of the button, survives
  // the rebuild.
  delete button_->layout();
  qDeleteAll(button_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  auto* row = new QHBoxLayout(button_);
  const int inset = params_.buttonPadding + kContentPadding;
  row->setContentsMargins(inset, inset, inset, inset);
  row->setSpacing(0);
  QWidget* label = nullptr;
  // An index past the end, as when a shorter list arrives, shows an empty label, just like no
  // selection.
  if (params_.selectedIndex && *params_.selectedIndex < static_cast<int>(params_.entries.size())) {
    const Entry& entry = params_.entries[*params_.selectedIndex];
    label = entry.labelWidget ? entry.labelWidget() : new ElidedLabel(entry.label);
  } else {
    label = new ElidedLabel(QString());
  }
  label->setObjectName(QStringLiteral("dropdownLabel"));
  passPointerThrough(label);
  if (params_.expandLabel) {
    // Ignored makes the label's own width hint count for nothing, so it takes what the chevron
    // leaves.
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    row->addWidget(label, 1);
  } else {
    row->addWidget(label);
    row->addStretch(1);
  }
  QWidget* icon = isOpen() ? (params_.openIcon ? params_.openIcon() : chevron(AppIcons::chevronUp))
                           : (params_.closedIcon ? params_.closedIcon() : chevron(AppIcons::chevronDown));
  icon->setObjectName(isOpen() ? QStringLiteral("dropdownOpenIcon") : QStringLiteral("dropdownClosedIcon"));
  passPointerThrough(icon);
  row->addWidget(icon);
  // QPushButton takes its size hint from its own text and icon, not from a layout inside it, so
  // the height is set by hand: content 20 high with an inset of 4 needs 28.
  const int contentHeight = std::max(label->sizeHint().height(), icon->sizeHint().height());
  button_->setMinimumHeight(contentHeight + 2 * inset);
  updateGeometry();
}

QWidget* DropdownButton3::entryRow(const Entry& entry) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(kMenuItemPadding);
  layout->setSpacing(0);
  QWidget* content = entry.labelWidget ? entry.labelWidget() : plainLabel(entry.label);
  // A set width of 200 caps the content at 176.
  if (params_.width) content->setMaximumWidth(*params_.width - 24);
  if (params_.expandLabel) {
    layout->addWidget(content, 1);
  } else {
    layout->addWidget(content);
    layout->addStretch(1);
  }
  if (entry.trailingIcon) layout->addWidget(entry.trailingIcon());
  return row;
}

void DropdownButton3::toggle() {
  if (isOpen()) {
    menu_->close();
  } else {
    open();
  }
}

void DropdownButton3::open() {
  // A closed menu stays until the next opening. deleteLater() puts its end off to the event loop,
  // in case one of its own signals led here.
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(this);
  menu_->setStyleSheet(menuStyle());
  menu_->setMinimumWidth(params_.width.value_or(width()) + kMenuExtraWidth);
  // The menu lists the entries as they are now.
  for (int i = 0; i < static_cast<int>(params_.entries.size()); ++i) {
    const Entry& entry = params_.entries[i];
    QAction* action = nullptr;
    // A plain QAction shows only text and an icon, so a custom row needs a QWidgetAction, which
    // takes ownership of it.
    if (entry.labelWidget || entry.trailingIcon) {
      auto* widgetAction = new QWidgetAction(menu_);
      widgetAction->setDefaultWidget(entryRow(entry));
      action = widgetAction;
    } else {
      action = new QAction(actionText(entry.label), menu_);
    }
    // The index is fixed when the menu opens, but onSelected is read at the pick, so a callback
    // passed in meanwhile is the one called. It must be set, as it is called without a check.
    connect(action, &QAction::triggered, this, [this, i] { params_.onSelected(i); });
    menu_->addAction(action);
  }
  new OutsideTapPassesThrough(menu_, button_);
  // Rebuilt once the menu is gone, so the chevron follows.
  connect(menu_, &QMenu::aboutToHide, this,
          [this] { QTimer::singleShot(0, this, [this] { buildButton(); }); });
  menu_->popup(mapToGlobal(QPoint(0, height())));
  // popup() returns with the menu showing, unlike exec(), so this build finds isOpen() true and
  // draws the open icon.
  buildButton();
}

}  // namespace glowmere
