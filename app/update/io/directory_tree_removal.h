#pragma once

#include <QByteArray>
#include <QString>

namespace glowmere::update {

// Removes the folder `name` inside the open folder `parent` with everything in it, handle by handle:
// each folder is opened below its parent's descriptor without following a link and each entry is
// unlinked by (folder, name), so a link met on the way is removed, never followed, and a folder
// swapped for a link mid-way is refused. Holds one descriptor per level. `path` names the folder in
// errors. Nothing happens when the folder is not there.
void removeDirectoryTreeAt(int parent, const QByteArray& name, const QString& path);

// The same for the folder at `path`: its parent is opened by path, the last component removed.
void removeDirectoryTree(const QString& path);

}  // namespace glowmere::update
