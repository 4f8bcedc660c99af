#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

namespace glowmere {

// The export's question before it writes over an existing file, named as plain text. Answers true
// only on Replace; Cancel, Escape or a tap beside the alert keep the file. Replace is not the
// default button, so Enter never replaces a file.
QCoro::Task<bool> showReplaceFileDialog(QWidget* parent, QString fileName);

}  // namespace glowmere
