#pragma once

#include <curl/curl.h>

#include <string>

// The way out of one transfer: through a proxy, from a local address or interface, or
// neither (libcurl's own rules, the environment's proxy included).
struct EgressRoute {
    std::string proxyUrl;  // "scheme://host:port"; the scheme gives the proxy's kind
    std::string proxyUser;
    std::string proxyPassword;
    bool proxyCredentials = false;
    std::string localAddress;  // an IP address or an interface name
    bool localIsInterface = false;
};

// Sets every egress option of `curl` for `route`, or back to libcurl's defaults for none:
// a reused handle must not keep a previous transfer's way out.
void ApplyEgressRoute(CURL* curl, const EgressRoute* route);
