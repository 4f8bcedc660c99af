#pragma once

#include <QString>

namespace glowmere::update {

// The folder of the user's own that holds the update client's stages and downloaded indexes:
// "$XDG_RUNTIME_DIR/glowmere", else "$XDG_CACHE_HOME/glowmere/tmp" (XDG_CACHE_HOME defaulting to
// "~/.cache"); a variable that is not an absolute path counts as unset. Created with mode 0700 when
// missing, and so is each missing level of "$XDG_CACHE_HOME". It must be a real folder (not a link)
// of the effective user with no access for group or others, else the file-system error "Temporary
// folder is not the user's own." is raised: the shared /tmp would let another local user plant or
// read what an update stages.
QString userTemporaryFolder();

}  // namespace glowmere::update
