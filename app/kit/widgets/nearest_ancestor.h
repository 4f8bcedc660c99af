#pragma once

#include <QVariant>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace glowmere {

// The scope lookup of the kit: the nearest widget of type T at or above `widget` in the parent
// chain, none when there is none. Holders (the navigation guard, the rail, tool panels, the
// app-event relay ...) are widgets wrapping their subtree, so a lookup is this walk.
// A widget shown elsewhere than where it belongs (a floating tool pane, a child of the window)
// names its owner in this property, so lookups from inside it continue at the owner. The owner
// outlives it.
inline constexpr char kScopeOwnerProperty[] = "glowmereScopeOwner";

inline QWidget* scopeParent(const QWidget* widget) {
  if (auto* owner = qobject_cast<QWidget*>(widget->property(kScopeOwnerProperty).value<QObject*>()))
    return owner;
  return widget->parentWidget();
}

template <typename T>
T* nearestAncestor(const QWidget* widget) {
  for (QWidget* w = const_cast<QWidget*>(widget); w; w = scopeParent(w)) {
    if (auto* found = qobject_cast<T*>(w)) return found;
  }
  return nullptr;
}

// As nearestAncestor, for holders that must exist: a missing one is a programming error of the
// caller and throws std::logic_error naming the holder.
template <typename T>
T& requireAncestor(const QWidget* widget, const char* holder) {
  if (auto* found = nearestAncestor<T>(widget)) return *found;
  throw std::logic_error(std::string("No ") + holder + " found above this widget.");
}

}  // namespace glowmere
