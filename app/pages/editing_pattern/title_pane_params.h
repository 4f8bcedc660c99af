#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

#include "pages/common/unawaited_task.h"
#include "pages/editing_pattern/editor.h"
#include "pages/editing_pattern/title_pane.h"

namespace glowmere {

// The title pane of an editor: the record's name, Undo while there is history, Save while there
// are unsaved changes. Save runs while `owner` (the editor's widget) lives and nobody awaits it:
// a failure is logged under `loggerName` as `saving`.
template <typename T>
TitlePane::Params titlePaneParams(QObject* owner, Editor<T>& editor, QString loggerName, QString saving) {
  const QPointer<QObject> self(owner);
  return {.name = editor.record().name(),
          .onUndo = editor.canUndo() ? std::function<void()>([&editor] { editor.undo(); }) : nullptr,
          .onSave = editor.dirty() ? std::function<void()>([self, &editor, loggerName = std::move(loggerName),
                                                            saving = std::move(saving)] {
            if (self) runUnawaited(editor.save(), loggerName, saving);
          })
                                   : nullptr};
}

}  // namespace glowmere
