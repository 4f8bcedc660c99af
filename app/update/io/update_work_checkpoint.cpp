/*
 * Keeps one hook for the whole process in an atomic pointer; while it is null, reaching a
 * checkpoint does nothing.
 */
#include "update/io/update_work_checkpoint.h"

#include <atomic>

namespace glowmere::update {

namespace {

std::atomic<UpdateWorkCheckpointHook> installedHook{nullptr};

}  // namespace

void setUpdateWorkCheckpointHook(UpdateWorkCheckpointHook hook) {
  installedHook.store(hook);
}

void reachUpdateWorkCheckpoint(UpdateWorkCheckpoint checkpoint, const QString& path) {
  // Loaded once, so that clearing the hook from another thread between test and call cannot lead
  // to a null call.
  if (const UpdateWorkCheckpointHook hook = installedHook.load()) {
    hook(checkpoint, path);
  }
}

}  // namespace glowmere::update
