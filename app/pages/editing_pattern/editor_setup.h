#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

#include "pages/editing_pattern/editor.h"
#include "widgets/navigation/app_navigation_state.h"

// What the page-level editors set their Editor up with alike.
namespace glowmere {

// The navigation holder above `widget`, none while the widget stands below none.
std::function<AppNavigationState*()> navigationAbove(const QWidget* widget);

// The rules of a record whose name `copyWith` replaces, stored with `write`.
template <typename T>
EditorRules<T> namedRecordRules(std::function<QCoro::Task<>(T)> write) {
  return {.write = std::move(write),
          .name = [](const T& record) { return record.name(); },
          .withName = [](const T& record, const QString& name) { return record.copyWith({.name = name}); }};
}

}  // namespace glowmere
