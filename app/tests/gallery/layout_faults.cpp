#include "gallery/layout_faults.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>

#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/floating_container.h"

namespace glowmere::testing {

namespace {

// Rounding and anti-aliased borders: a pixel either way is no fault.
constexpr int kSlack = 1;
// The least room a button leaves on each side of its text.
constexpr int kTextInset = 4;
// The gap between two buttons of a row, and between a checkbox and its label.
constexpr int kButtonGap = 4;
constexpr int kCheckboxLabelGap = 8;
// What a line edit keeps free on each side of its text inside its frame.
constexpr int kLineEditTextMargin = 2;

QString sizeText(QSize size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString shownTextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* label = qobject_cast<const ElidedLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

// What the user reads or uses: texts, what takes focus, and the painted leaves of our own (a
// colour swatch, a knob), which have no child widgets.
bool isControl(const QWidget* widget) {
  if (qobject_cast<const QLabel*>(widget)) return !static_cast<const QLabel*>(widget)->text().isEmpty();
  if (qobject_cast<const ElidedLabel*>(widget)) return true;
  if (widget->focusPolicy() != Qt::NoFocus) return true;
  // By the C++ type: not every widget of ours declares a meta-object. A leaf that lets every press
  // through (a glow around a button) is decoration.
  return std::string_view(typeid(*widget).name()).find("glowmere") != std::string_view::npos &&
         widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() &&
         !widget->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// A scroll area's viewport shows part of what it holds by design.
bool isScrollViewport(const QWidget* widget) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget;
}

bool contains(const QRect& outer, const QRect& inner) {
  return outer.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inner);
}

bool overlapBeyondSlack(const QRect& a, const QRect& b) {
  const QRect both = a.intersected(b);
  return both.width() > kSlack && both.height() > kSlack;
}

// The part of `widget` that its ancestors up to `window` let show, in the window's coordinates.
QRect shownPart(const QWidget* widget, const QWidget* window) {
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* above = widget->parentWidget(); above && above != window;
       above = above->parentWidget()) {
    shown &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
  }
  return shown & window->rect();
}

bool inLayout(const QLayout* layout, const QWidget* widget) {
  for (int index = 0; index < layout->count(); ++index) {
    QLayoutItem* item = layout->itemAt(index);
    if (item->widget() == widget) return true;
    if (const QLayout* inner = item->layout(); inner && !qobject_cast<const QStackedLayout*>(inner)) {
      if (inLayout(inner, widget)) return true;
    }
  }
  return false;
}

// Whether `widget` is of our class `name`, read from its C++ type: not every widget of ours has a
// meta-object, and the check stands on no page it looks at.
bool isOurClass(const QWidget* widget, std::string_view name) {
  const std::string mangled = "8glowmere" + std::to_string(name.size()) + std::string(name) + "E";
  const std::string_view type(typeid(*widget).name());
  return type.size() >= mangled.size() && type.substr(type.size() - mangled.size()) == mangled;
}

// A row of a list and an editor's title show a stored name in the width they have left; a long name
// ends in an ellipsis there by design.
bool showsStoredName(const QWidget* widget) {
  for (const QWidget* above = widget->parentWidget(); above && !above->isWindow();
       above = above->parentWidget()) {
    for (const char* type : {"AppListTile", "SceneRow", "LayerTile", "TitlePane"}) {
      if (isOurClass(above, type)) return true;
    }
  }
  return false;
}

class FaultFinder {
 public:
  FaultFinder(QWidget* window, const std::vector<QWidget*>& floating)
      : window_(window), floating_(floating) {}

  std::vector<LayoutFault> run() {
    visit(window_);
    return std::move(faults_);
  }

 private:
  void add(const QWidget* widget, QString fault) {
    faults_.push_back({describeWidget(widget), std::move(fault)});
  }

  void visit(QWidget* widget) {
    if (widget != window_ && isControl(widget)) checkControl(widget);
    if (const auto* bar = qobject_cast<const AppTabBar*>(widget)) checkTabBar(bar);
    if (isOurClass(widget, "AppCheckbox")) checkCheckboxLabel(widget);
    checkSiblings(widget);
    for (QObject* child : widget->children()) {
      auto* inner = qobject_cast<QWidget*>(child);
      if (!inner || inner->isWindow() || !inner->isVisible()) continue;
      if (isFloating(inner)) continue;
      visit(inner);
    }
  }

  bool isFloating(const QWidget* widget) const {
    return std::find(floating_.begin(), floating_.end(), widget) != floating_.end();
  }

  void checkControl(const QWidget* control) {
    checkPlace(control);
    checkText(control);
    checkPanelEdge(control);
    const QRect shown = shownPart(control, window_);
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const int right = control->mapTo(window_, QPoint(control->width() - 1, 0)).x();
    if (button && !button->text().isEmpty() && std::abs(right - (window_->width() - 1)) <= kSlack)
      add(control, QStringLiteral("touches the window's right edge"));
    for (const QWidget* box : floating_) {
      if (!box->isVisible()) continue;
      const QRect boxRect(box->mapTo(window_, QPoint(0, 0)), box->size());
      if (overlapBeyondSlack(shown, boxRect))
        add(control, QStringLiteral("lies under ") + describeWidget(box));
    }
  }

  // Inside the window and inside every ancestor, up to the first one that scrolls.
  void checkPlace(const QWidget* control) {
    for (const QWidget* above = control->parentWidget(); above; above = above->parentWidget()) {
      if (isScrollViewport(above)) return;
      const QRect inAbove(control->mapTo(above, QPoint(0, 0)), control->size());
      if (contains(above->rect(), inAbove)) {
        if (above == window_) return;
        continue;
      }
      if (above == window_) {
        add(control, QStringLiteral("lies outside the window (%1 at %2,%3 in %4)")
                         .arg(sizeText(control->size()))
                         .arg(inAbove.x())
                         .arg(inAbove.y())
                         .arg(sizeText(window_->size())));
      } else {
        add(control, QStringLiteral("is cut by %1 (%2 at %3,%4 in %5)")
                         .arg(describeWidget(above), sizeText(control->size()))
                         .arg(inAbove.x())
                         .arg(inAbove.y())
                         .arg(sizeText(above->size())));
      }
      return;
    }
  }

  // The current tab is in view without scrolling the page; a bar wider than its room scrolls in a
  // strip of its own.
  void checkTabBar(const AppTabBar* bar) {
    const QRect whole(bar->mapTo(window_, QPoint(0, 0)), bar->size());
    const QRect shown = shownPart(bar, window_);
    const int index = bar->controller() ? bar->controller()->index() : 0;
    const QRect tab(bar->mapTo(window_, bar->tabRect(index).topLeft()), bar->tabRect(index).size());
    if (!contains(shown, tab))
      add(bar, QStringLiteral("shows its current tab %1 cut (%2 of %3 px in view)")
                   .arg(index)
                   .arg((shown & tab).width())
                   .arg(tab.width()));
    if (contains(shown, whole)) return;
    // A bar in a page's own content scrolls with that content; a bar of a page (the tabs of the
    // Library and of Settings) scrolls in its strip, never with the whole page.
    for (const QWidget* above = bar->parentWidget(); above; above = above->parentWidget()) {
      if (!qobject_cast<const QAbstractScrollArea*>(above)) continue;
      if (above->objectName() == QStringLiteral("pageScroller"))
        add(bar, QStringLiteral("is cut (%1 of %2 px in view) until the whole page is scrolled")
                     .arg(shown.width())
                     .arg(whole.width()));
      return;
    }
  }

  // The label follows its box at the checkbox's gap, however wide the row.
  void checkCheckboxLabel(const QWidget* checkbox) {
    const auto* box = checkbox->findChild<const QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
    const auto* label = checkbox->findChild<const QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (!box || !label || !label->isVisible()) return;
    const int gap = label->geometry().left() - box->geometry().right() - 1;
    if (gap > kCheckboxLabelGap + kSlack)
      add(label, QStringLiteral("stands %1 px from its checkbox").arg(gap));
  }

  // A text or a painted control inside a floating panel keeps off the panel's side edges.
  void checkPanelEdge(const QWidget* control) {
    if (control->focusPolicy() != Qt::NoFocus) return;
    for (const QWidget* above = control->parentWidget(); above && above != window_;
         above = above->parentWidget()) {
      if (isScrollViewport(above)) return;
      const auto* panel = qobject_cast<const FloatingContainer*>(above);
      if (!panel) continue;
      const QRect fill = panel->fillRect();
      const QRect inPanel(control->mapTo(panel, QPoint(0, 0)), control->size());
      if (inPanel.left() <= fill.left() + kSlack || inPanel.right() >= fill.right() - kSlack)
        add(control, QStringLiteral("touches a side edge of its panel %1").arg(describeWidget(panel)));
      return;
    }
  }

  void checkText(const QWidget* control) {
    if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
      QStyleOptionFrame option;
      option.initFrom(field);
      option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
      const QRect room = field->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                             .marginsRemoved(field->textMargins());
      const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 2 * kLineEditTextMargin;
      if (needed > room.width() + kSlack)
        add(control, QStringLiteral("cuts its text (needs %1 wide, has %2)").arg(needed).arg(room.width()));
      return;
    }
    if (const auto* elided = qobject_cast<const ElidedLabel*>(control)) {
      if (!elided->text().isEmpty() && elided->shownText() != elided->text() && !showsStoredName(elided))
        add(control, QStringLiteral("shows its text elided as \"%1\" (needs %2 wide, has %3)")
                         .arg(elided->shownText())
                         .arg(elided->sizeHint().width())
                         .arg(elided->width()));
      return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
      if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kSlack)
          add(control, QStringLiteral("cuts its wrapped text (needs %1 high, has %2)")
                           .arg(needed)
                           .arg(label->height()));
        return;
      }
      checkNeededSize(control, label->sizeHint());
      return;
    }
    // A button's text may take its padding, but not its edges: a text reaching them reads as cut.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control);
        button && !button->text().isEmpty()) {
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
      checkNeededSize(control,
                      QSize(button->fontMetrics().horizontalAdvance(button->text()) + icon + 2 * kTextInset,
                            button->fontMetrics().height()));
    }
  }

  void checkNeededSize(const QWidget* control, QSize needed) {
    if (needed.width() > control->width() + kSlack || needed.height() > control->height() + kSlack)
      add(control, QStringLiteral("cuts its text (needs %1, has %2)")
                       .arg(sizeText(needed), sizeText(control->size())));
  }

  // Siblings that the same layout places must not be drawn over each other.
  void checkSiblings(const QWidget* parent) {
    const QLayout* layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout*>(layout)) return;
    std::vector<const QWidget*> placed;
    for (QObject* child : parent->children()) {
      auto* sibling = qobject_cast<QWidget*>(child);
      if (sibling && !sibling->isWindow() && sibling->isVisible() && inLayout(layout, sibling))
        placed.push_back(sibling);
    }
    // Past the layout's margins, a child covers the padding its parent draws around it. A control
    // reaching past the parent itself is cut or outside the window, which its own check says.
    const QRect inside = layout->contentsRect();
    for (const QWidget* child : placed) {
      if (isControl(child) && !contains(parent->rect(), child->geometry())) continue;
      if (!inside.isEmpty() && !contains(inside, child->geometry()))
        add(child, QStringLiteral("reaches past the margins of ") + describeWidget(parent));
    }
    for (std::size_t first = 0; first < placed.size(); ++first) {
      for (std::size_t second = first + 1; second < placed.size(); ++second) {
        if (overlapBeyondSlack(placed[first]->geometry(), placed[second]->geometry()))
          add(placed[first], QStringLiteral("overlaps ") + describeWidget(placed[second]));
        else if (touchSideBySide(placed[first], placed[second]))
          add(placed[first], QStringLiteral("touches ") + describeWidget(placed[second]));
      }
    }
  }

  // Two buttons of one row closer than the row's gap read as one.
  static bool touchSideBySide(const QWidget* a, const QWidget* b) {
    const auto* first = qobject_cast<const QAbstractButton*>(a);
    const auto* second = qobject_cast<const QAbstractButton*>(b);
    if (!first || !second || first->text().isEmpty() || second->text().isEmpty()) return false;
    const QRect left = a->x() <= b->x() ? a->geometry() : b->geometry();
    const QRect right = a->x() <= b->x() ? b->geometry() : a->geometry();
    const bool sameRow = left.top() <= right.bottom() && right.top() <= left.bottom();
    const int gap = right.left() - left.right() - 1;
    return sameRow && gap >= -kSlack && gap < kButtonGap;
  }

  QWidget* window_;
  const std::vector<QWidget*>& floating_;
  std::vector<LayoutFault> faults_;
};

}  // namespace

std::vector<LayoutFault> findLayoutFaults(QWidget* window, const std::vector<QWidget*>& floating) {
  return FaultFinder(window, floating).run();
}

std::vector<LayoutFault> findDialogBoxFaults(QWidget* box, QWidget* behind) {
  const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
  const QRect windowOnScreen(behind->mapToGlobal(QPoint(0, 0)), behind->size());
  if (contains(windowOnScreen, boxOnScreen)) return {};
  return {{describeWidget(box), QStringLiteral("lies past its window (%1 at %2,%3 over %4 at %5,%6)")
                                    .arg(sizeText(boxOnScreen.size()))
                                    .arg(boxOnScreen.x())
                                    .arg(boxOnScreen.y())
                                    .arg(sizeText(windowOnScreen.size()))
                                    .arg(windowOnScreen.x())
                                    .arg(windowOnScreen.y())}};
}

QString describeWidget(const QWidget* widget) {
  QString name = QString::fromUtf8(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
  const QString text = shownTextOf(widget).simplified();
  if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(40));
  // The place: the nearest ancestor in the same window with a name or a class of our own.
  for (const QWidget* above = widget->isWindow() ? nullptr : widget->parentWidget(); above;
       above = above->isWindow() ? nullptr : above->parentWidget()) {
    const QString named = above->objectName();
    if (!named.isEmpty() && !named.startsWith(QStringLiteral("qt_")))
      return name + QStringLiteral(" in #") + named;
    const QByteArray type(above->metaObject()->className());
    if (type.startsWith("glowmere::")) return name + QStringLiteral(" in ") + QString::fromUtf8(type);
  }
  return name;
}

}  // namespace glowmere::testing
