#pragma once

#include "platform/net/egress_route.h"
#include "settings/egress_list.h"

// The transfer's way out for an identity of the list.
EgressRoute RouteOf(const EgressEntry& entry);

// Whether a reply through `entry` is its proxy refusing our credentials: 407, or the 401 some
// proxies send for wrong ones (no engine asks for HTTP authentication).
bool ProxyRefused(const EgressEntry& entry, long status);

// Whether a reply through `entry` is its proxy failing to reach the server (a plain-http
// request through an HTTP proxy gets the proxy's own error page).
bool ProxyCouldNotReach(const EgressEntry& entry, long status);
