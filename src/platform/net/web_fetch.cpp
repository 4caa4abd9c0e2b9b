/*
 * Fetches one web page through a CurlTransfer, whose handle comes from the session's pool when
 * there is a session. It reports the status, content type, final URL, connect time and an outcome.
 * With publicTargetsOnly, proxies are turned off and every socket libcurl asks for goes through
 * OpenPublicSocket. That function refuses non-public addresses and records the refusal in a flag
 * owned by FetchWebPage.
 */
#include "platform/net/web_fetch.h"

#include "platform/net/curl_handle_pool.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/egress_route.h"
#include "platform/net/public_address.h"
#include "platform/socket_api.h"

namespace {

curl_socket_t OpenPublicSocket(void* refused, curlsocktype purpose, curl_sockaddr* address) {
    // Sockets for any purpose other than an outgoing connection are refused as well.
    if (purpose != CURLSOCKTYPE_IPCXN || !IsPublicAddress(&address->addr)) {
        *static_cast<bool*>(refused) = true;
        return CURL_SOCKET_BAD;
    }
    return OpenSocket(address->family, address->socktype, address->protocol);
}

}  // namespace

WebSession::WebSession(Cookies cookies)
    : m_cookies(cookies),
      m_handles(std::make_unique<CurlHandlePool>(cookies == Cookies::kKept
                                                     ? CurlHandlePool::Cookies::kShared
                                                     : CurlHandlePool::Cookies::kNone)) {}

WebSession::~WebSession() = default;

namespace {

// Every option of a web fetch is set here, on a handle at libcurl's defaults.
void ApplyOptions(CurlTransfer& transfer, const std::string& url, const WebFetchOptions& options,
                  bool* refused) {
    // A header that cannot be added is left out, and the fetch goes ahead.
    for (const std::string& header : options.headers) transfer.AddHeader(header.c_str());
    CURL* curl = transfer.Handle();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    transfer.SetTimeouts(options.connectTimeout, options.timeout);
    // An empty string makes libcurl offer every encoding it supports and decode the reply.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.userAgent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    }
    if (options.cancel != nullptr) transfer.SetCancel(options.cancel);
    ApplyEgressRoute(curl, options.egress);
    if (options.publicTargetsOnly) {
        // This is set after the egress route so it overrides any proxy there or in the
        // environment. Through a proxy, the socket would lead to the proxy, not to the target
        // being checked.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenPublicSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, refused);
    }
}

}  // namespace

WebPage FetchWebPage(const std::string& url, const WebFetchOptions& options) {
    WebPage page;
    CurlTransfer transfer(options.cap,
                          options.session != nullptr ? &options.session->Handles() : nullptr,
                          options.publicTargetsOnly);
    if (!transfer) return page;
    bool refused = false;
    ApplyOptions(transfer, url, options, &refused);
    CURL* curl = transfer.Handle();

    const CurlTransfer::Outcome outcome = transfer.Perform();
    // Status, type, final URL and connect time are read whatever the outcome.
    page.status = transfer.Status();
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
        page.contentType = contentType;
    }
    const char* finalUrl = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl) {
        page.finalUrl = finalUrl;
    }
    curl_off_t connectTime = 0;
    if (curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK) {
        page.connectTime = std::chrono::microseconds(connectTime);
    }
    if (outcome.code == CURLE_OK) {
        page.outcome = WebPage::Outcome::kOk;
        // Only a complete transfer gives the body.
        page.body = transfer.TakeBody();
    } else if (outcome.tooLarge) {
        page.outcome = WebPage::Outcome::kTooLarge;
    } else if (refused) {
        page.outcome = WebPage::Outcome::kRefusedTarget;
    } else if (outcome.code == CURLE_COULDNT_RESOLVE_HOST ||
               outcome.code == CURLE_COULDNT_RESOLVE_PROXY ||
               outcome.code == CURLE_COULDNT_CONNECT || outcome.code == CURLE_OPERATION_TIMEDOUT ||
               outcome.code == CURLE_INTERFACE_FAILED || outcome.code == CURLE_PROXY) {
        page.outcome = WebPage::Outcome::kUnreachable;
    }
    return page;
}
