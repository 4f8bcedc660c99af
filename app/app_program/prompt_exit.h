#pragma once

namespace glowmere {

// Ends the process with `status` at once. For the end of the application object, once the engine has
// shut down and every log record is written: what is left then is the network library's teardown,
// which waits for host lookups still running. Standard output and error are flushed first, and a
// sanitizer build runs the leak check that the normal exit would run.
[[noreturn]] void endPromptly(int status);

}  // namespace glowmere
