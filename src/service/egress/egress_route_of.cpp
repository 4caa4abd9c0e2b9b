/*
 * Maps a list entry to its route and tells a proxy's own error statuses apart from the server's;
 * for an entry that is not a proxy, those statuses are never taken as the proxy's.
 */
#include "service/egress/egress_route_of.h"

EgressRoute RouteOf(const EgressEntry& entry) {
    EgressRoute route;
    switch (entry.kind) {
        case EgressKind::kDirect:
            break;
        case EgressKind::kBind:
            // Only a bind entry sets the local side; a direct entry keeps the default route.
            route.localAddress = entry.bindAddress;
            route.localIsInterface = entry.bindIsInterface;
            break;
        case EgressKind::kProxy:
            route.proxyUrl = entry.ProxyUrl();
            route.proxyCredentials = entry.hasCredentials;
            route.proxyUser = entry.user;
            route.proxyPassword = entry.password;
            break;
    }
    return route;
}

bool ProxyRefused(const EgressEntry& entry, long status) {
    return entry.kind == EgressKind::kProxy && (status == 407 || status == 401);
}

bool ProxyCouldNotReach(const EgressEntry& entry, long status) {
    return entry.kind == EgressKind::kProxy && (status == 500 || status == 502 || status == 504);
}
