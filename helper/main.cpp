#include "core/helper_event.h"
#include "entry/helper_command_line.h"
#include "platform/descriptor_limit.h"
#include "platform/system_log_note.h"
#include "sha256/sha256_cpu_instructions.h"

// The helper is started by an updater, a recovery task or an installation run, never by a person
// reading a console: it prints nothing, and tells its outcome through the exit code, the caller's pipe
// and the event log.
int main(int argc, char** argv) {
  // Large payloads stay within a bounded number of descriptors; the rest of the hard limit is headroom
  // that a low soft limit would take away for no reason. Failing to raise it is not fatal.
  [[maybe_unused]] const int raised = hoistwarden::platform::RaiseDescriptorLimitToHard();
  // Once per start: whether hashing runs on the CPU's SHA instructions, which its speed hangs on.
  hoistwarden::platform::WriteSystemLogNote(hoistwarden::core::kHelperEventSource,
                                            shared::Sha256CpuInstructionsNote());
  return hoistwarden::entry::RunHelperCommandLine(argc, argv);
}
