#pragma once

#include <string>

#include "channel/channel_value.h"
#include "update_plugin/helper_link.h"
#include "update_plugin/persistent_recovery_request.h"

namespace glowmere::runner {

// The install: the request, the helper's Ready (this transaction, expiry ahead), "commitAfterExit"
// bound to that Ready, and the same Ready again, byte for byte. On return the helper holds the
// commit and waits for this process to exit before the expiry. A Ready of another transaction or
// already expired is cancelled ("cancelReservation") and raises "helperRejected"; so does an
// acknowledgement that differs from the Ready.
void RunInstallConversation(HelperLink& helper, const std::string& transactionId,
                            const std::string& requestText);

// A status request: the request, one status frame, checked and echo-checked ("invalidHelperStatus"),
// as the reply map of the channel. A resolution after exit leaves the helper waiting for this
// process to exit.
ChannelValue RunStatusConversation(HelperLink& helper, const PersistentRecoveryRequest& request);

}  // namespace glowmere::runner
