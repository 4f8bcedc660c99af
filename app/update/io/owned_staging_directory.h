#pragma once

#include <QString>
#include <optional>

#include "update/io/live_owner_lock.h"

namespace glowmere::update {

// The path with every link resolved, normalised; none when it cannot be resolved.
std::optional<QString> resolveLinks(const QString& path);

// The path of a real folder: the entry at `directory` itself must be a folder, not a link to one
// (else the file-system error "<label> must be a real directory." for the path as given); the
// result has every link resolved and no trailing slash.
QString canonicalRealDirectory(const QString& directory, const QString& label);

// A new stage nonce: 16 random bytes shaped into a lower-case UUID of version 4.
QString createStageNonce();

// Creates "verna_lift_stage_<nonce>" below the canonical `parent` with mkdir(2), mode 0700, which
// fails if anything is there, and returns its path with its lock (the stage is in use while the lock
// is held). The new folder must then be a folder of the effective user without group or other
// permissions; anything else is removed again and refused, so a stage is never shared with another
// user. A file-system root is never a parent.
LockedWorkFolder createOwnedStagingDirectory(const QString& parent);

// A stage root's last name must be "verna_lift_stage_" and the nonce, which must be a nonce; else
// the format error "Stage root is not bound to its marker nonce.".
void validateOwnedStageName(const QString& stageRoot, const QString& nonce);

}  // namespace glowmere::update
