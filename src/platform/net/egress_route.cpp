/*
 * Sets the proxy, proxy login and source address on a handle from a route. Whatever the route
 * lacks is set to nullptr, so each of those options returns to libcurl's default.
 */
#include "platform/net/egress_route.h"

void ApplyEgressRoute(CURL* curl, const EgressRoute* route) {
    const bool proxy = route != nullptr && !route->proxyUrl.empty();
    const bool credentials = proxy && route->proxyCredentials;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy ? route->proxyUrl.c_str() : nullptr);
    // A named proxy takes every request, whatever the environment's no_proxy says.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy ? "" : nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, credentials ? route->proxyUser.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                     credentials ? route->proxyPassword.c_str() : nullptr);
    std::string local;
    if (route != nullptr && !route->localAddress.empty()) {
        // The prefix tells libcurl whether the value names an interface or an address.
        local = (route->localIsInterface ? "if!" : "host!") + route->localAddress;
    }
    curl_easy_setopt(curl, CURLOPT_INTERFACE, local.empty() ? nullptr : local.c_str());
}
