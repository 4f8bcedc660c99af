#pragma once

class QNetworkReply;

namespace glowmere::update {

// The host lookups of the update transport's requests that have not answered. The network library
// looks a host up on a thread of its own, and its teardown waits for every lookup, however the
// request ended: a resolver that never answers holds the exiting process until it gives up.

// Counts the lookup of `reply`'s host (none for an address) until it answered: the reply's socket
// started connecting, a response came, or the reply failed otherwise than by an abort or a time-out.
// A reply aborted or deleted before that leaves its lookup counted.
void trackHostLookup(QNetworkReply& reply);

// Whether a counted lookup has not answered.
bool hostLookupPending();

}  // namespace glowmere::update
