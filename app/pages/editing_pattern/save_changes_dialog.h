#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>

namespace glowmere {

// The unsaved-changes alert of every editor. Save awaits `save` (a failure keeps the alert open
// for Don't Save or Cancel); Don't Save runs `dontSave` (none: nothing). Answers false when the
// user stays: Cancel, Escape or a tap beside the alert, which must not throw the edits away.
QCoro::Task<bool> showSaveChangesDialog(QWidget* parent, std::function<QCoro::Task<>()> save,
                                        std::function<QCoro::Task<>()> dontSave = {});

}  // namespace glowmere
