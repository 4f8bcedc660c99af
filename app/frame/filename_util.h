#pragma once

#include <QString>

namespace glowmere {

// The file name suggested when a record is exported: the display name reduced to lower-case ASCII
// letters, digits and underscores, accented Latin letters spelt plainly and whitespace runs turned
// into one underscore. It carries no extension and may be empty.
QString deriveFilename(const QString& name);

}  // namespace glowmere
