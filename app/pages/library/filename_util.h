#pragma once

#include <QString>

namespace glowmere {

// The file name suggested when a record is exported: the display name reduced to lower-case ASCII
// letters, digits and underscores, accented Latin letters spelt plainly and whitespace runs turned
// into one underscore. It carries no extension and may be empty.
QString deriveFilename(const QString& name);

// The path an export writes for a chosen path: the path itself when its name already ends in the
// extension, in any case ("Up.GMEFFECT"), else the path with the extension added ("notes.txt"
// becomes "notes.txt.gmeffect").
QString withExtension(const QString& path, const QString& extension);

}  // namespace glowmere
