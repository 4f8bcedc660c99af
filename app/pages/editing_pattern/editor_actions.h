#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>
#include <utility>

#include "pages/editing_pattern/save_changes_dialog.h"

namespace glowmere {

// Undo, Save and the unsaved-changes question of a page-level editor `Page`, a widget that holds
// its record in the `Editor` its `editor()` answers.
template <typename Page>
class EditorActions {
 public:
  void undo() { page().editor().undo(); }
  QCoro::Task<> save() { co_await page().editor().save(); }

 protected:
  // What the alert's Save does.
  enum class AlertSave {
    // Writes the record as it then is, around the editor's save: the page hears nothing of it.
    write,
    // Saves as the Save button does, the page told.
    save,
  };

  // The question the editor's guard asks before leaving unsaved work; "Don't Save" runs `dontSave`
  // (none: nothing). Neither action does anything once the page is gone.
  QCoro::Task<bool> askToSave(AlertSave alertSave = AlertSave::write,
                              std::function<QCoro::Task<>()> dontSave = {}) {
    const QPointer<Page> self(&page());
    std::function<QCoro::Task<>()> saveNow = [self, alertSave]() -> QCoro::Task<> {
      if (!self) co_return;
      if (alertSave == AlertSave::save) {
        co_await self->save();
      } else {
        co_await self->editor().writeRecord();
      }
    };
    co_return co_await showSaveChangesDialog(&page(), std::move(saveNow), std::move(dontSave));
  }

 private:
  Page& page() { return static_cast<Page&>(*this); }
};

}  // namespace glowmere
