/*
 * Finds layout mistakes in a widget tree that is on screen and describes them in words. It
 * collects the visible leaf controls, checks each against its ancestors for being cut off, then
 * compares them pairwise for overlap. An empty list means neither was found.
 */
#include "kit/widgets/layout_faults.h"

#include <QAbstractScrollArea>
#include <QRect>

#include <vector>

namespace glowmere::testing {

namespace {

QString describeWidget(const QWidget* widget) {
  const QString name = widget->objectName();
  return QString::fromUtf8(widget->metaObject()->className()) +
         (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

QString describeRect(const QRect& rect) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The parent must name this widget as its viewport; a scroll bar or corner widget in the same area
// does not qualify.
bool isScrollViewport(const QWidget* widget) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget;
}

bool isBareWidget(const QWidget* widget) {
  // Compares the exact meta object, so a direct subclass of QWidget without Q_OBJECT counts as
  // bare too.
  return widget->metaObject() == &QWidget::staticMetaObject;
}

bool isControl(const QWidget* widget) {
  if (isBareWidget(widget)) return false;
  // A widget with a visible child is a container; comparing it would report an overlap with its
  // own content.
  for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible() && !child->isWindow()) return false;
  }
  return true;
}

// The part of `widget` shown inside `root`, in root's coordinates: cut by every ancestor.
QRect shownRect(const QWidget* widget, const QWidget* root) {
  QRect shown(widget->mapTo(root, QPoint(0, 0)), widget->size());
  for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    // A widget scrolled wholly out of view ends up with an empty rectangle, which intersects
    // nothing.
    shown &= QRect(ancestor->mapTo(root, QPoint(0, 0)), ancestor->size());
    if (ancestor == root) break;
  }
  return shown;
}

// The first ancestor up to `root` that `control` reaches past, none when it lies inside them all.
const QWidget* cuttingAncestor(const QWidget* control, const QWidget* root) {
  const QWidget* child = control;
  for (const QWidget* ancestor = control->parentWidget(); ancestor && child != root;
       ancestor = ancestor->parentWidget()) {
    // What lies beyond a viewport can be scrolled to, so the search ends here without a fault,
    // also for the ancestors further out.
    if (isScrollViewport(ancestor)) return nullptr;
    const QRect inAncestor(control->mapTo(ancestor, QPoint(0, 0)), control->size());
    if (!ancestor->rect().contains(inAncestor)) return ancestor;
    child = ancestor;
  }
  return nullptr;
}

}  // namespace

QStringList layoutFaults(const QWidget* root) {
  QStringList faults;
  std::vector<const QWidget*> controls;
  for (const QWidget* widget : root->findChildren<QWidget*>()) {
    // isVisible() is false while root is not shown, so the caller has to show it first or the list
    // stays empty.
    if (widget->isWindow() || !widget->isVisible() || !isControl(widget)) continue;
    controls.push_back(widget);
    if (const QWidget* cut = cuttingAncestor(widget, root)) {
      faults << QStringLiteral("%1 %2 reaches past %3 %4")
                    .arg(describeWidget(widget),
                         describeRect(QRect(widget->mapTo(cut, QPoint(0, 0)), widget->size())),
                         describeWidget(cut), describeRect(cut->rect()));
    }
  }
  for (std::size_t first = 0; first < controls.size(); ++first) {
    const QRect one = shownRect(controls[first], root);
    // Starting after `first` looks at each pair once and never compares a control with itself.
    for (std::size_t second = first + 1; second < controls.size(); ++second) {
      const QRect other = shownRect(controls[second], root);
      // Neighbours that merely touch share no pixel: 10 wide at x 0 ends at 9, so one starting at
      // 10 is no overlap.
      if (one.intersects(other)) {
        faults << QStringLiteral("%1 %2 overlaps %3 %4")
                      .arg(describeWidget(controls[first]), describeRect(one),
                           describeWidget(controls[second]), describeRect(other));
      }
    }
  }
  return faults;
}

}  // namespace glowmere::testing
