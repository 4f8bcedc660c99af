#pragma once

#include <cstdint>

#include "lumen_wire.h"
#include "message.h"

namespace lumen {

// Replies leave the engine only through here, from any thread. A false result means the port is
// closed (or the posting function is not set, or the engine was shut down): that producer stops.
void setPostingFunction(lumen_post_cobject_fn post);
bool postReply(std::int64_t port, const Message& message);

// Called by the shutdown callback: waits for posts in flight, and refuses every later one.
void stopPosting();

}  // namespace lumen
