#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "update/io/file_descriptor.h"

namespace glowmere::update {

// The update client's work in progress (a check's folder, a stage, an extraction's folder, an
// unfinished write of the pending-install marker) carries an exclusive flock(2) on the folder or
// file itself, taken by the process that made it right after making it and held while the process
// uses it. The kernel drops the lock when that process ends, however it ends (a kill included), so
// a node whose lock can be taken has no running owner and may be removed at once; one whose lock is
// held belongs to a running process (this one included: locks of two open descriptions conflict).

enum class LiveOwnerLockResult {
  // The descriptor given holds the lock now: no running process owns the node.
  taken,
  // A running process holds it, or the name no longer names the node that was opened.
  heldElsewhere,
  // The file system cannot lock it (flock(2) unsupported there): nobody can tell its owner.
  cannotTell,
};

// Takes the lock of the node open as `node` without waiting, then checks that `name` inside the open
// folder `parent` still names that node, without following a link.
LiveOwnerLockResult takeLiveOwnerLock(int node, int parent, const QByteArray& name);

// A folder this process made and locked; the lock lasts as long as `lock` stays open.
struct LockedWorkFolder {
  QString path;
  FileDescriptor lock;
};

// Makes a folder with `make`, which creates it exclusively and gives its path, and locks it. A
// sweep of another process may take a new folder in the moment before it is locked: then another is
// made, and after 8 of them the file-system error `takenMessage` is raised for the last one.
LockedWorkFolder makeLockedWorkFolder(const std::function<QString()>& make, const QString& takenMessage);

// A locked folder of a new, unpredictable name "<prefix>XXXXXX" in `parent`, made by mkdtemp(3) with
// mode 0700, so nobody can plant it there beforehand.
LockedWorkFolder makeLockedTemporaryFolder(const QString& parent, const QString& prefix);

}  // namespace glowmere::update
