#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <utility>

#include "pages/editing_pattern/editor.h"

namespace glowmere {

// The rules of an editor whose record carries a name that its `copyWith` replaces: the scheme,
// mix and effect editors, which take a new name from their page alone. `write` stores the record.
template <typename T>
EditorRules<T> namedRecordRules(std::function<QCoro::Task<>(T)> write) {
  return {.write = std::move(write),
          .name = [](const T& record) { return record.name(); },
          .withName = [](const T& record, const QString& name) { return record.copyWith({.name = name}); }};
}

}  // namespace glowmere
