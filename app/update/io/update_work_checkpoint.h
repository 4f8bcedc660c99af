#pragma once

#include <QString>

namespace glowmere::update {

// Points that the update client's work passes with files half made, where a test program ends its
// own process as a kill would, to show what such an end leaves behind. Nothing happens at them
// unless a hook is set, and the application sets none.
enum class UpdateWorkCheckpoint {
  // A download wrote bytes into its partial file (`path`): the index and descriptor of a check, or
  // the artifact in its stage.
  downloadBytesWritten,
  // An extraction wrote one entry (`path`) into its temporary folder.
  extractedEntryWritten,
};

using UpdateWorkCheckpointHook = void (*)(UpdateWorkCheckpoint checkpoint, const QString& path);

// Sets the hook of the whole process; it may be called from any thread.
void setUpdateWorkCheckpointHook(UpdateWorkCheckpointHook hook);
void reachUpdateWorkCheckpoint(UpdateWorkCheckpoint checkpoint, const QString& path);

}  // namespace glowmere::update
