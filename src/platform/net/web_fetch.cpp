#include "platform/net/web_fetch.h"

#include <sys/socket.h>

#include "platform/net/curl_global.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/egress_route.h"
#include "platform/net/public_address.h"

namespace {

curl_socket_t OpenPublicSocket(void* refused, curlsocktype purpose, curl_sockaddr* address) {
    if (purpose != CURLSOCKTYPE_IPCXN || !IsPublicAddress(&address->addr)) {
        *static_cast<bool*>(refused) = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

WebSession::WebSession() : m_share(nullptr) {
    EnsureCurlInitialised();
    CURLSH* share = curl_share_init();
    if (share != nullptr) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    m_share = share;
}

WebSession::~WebSession() {
    if (m_share != nullptr) curl_share_cleanup(static_cast<CURLSH*>(m_share));
}

WebPage FetchWebPage(const std::string& url, const WebFetchOptions& options) {
    WebPage page;
    CurlTransfer transfer(options.cap);
    if (!transfer) return page;
    for (const std::string& header : options.headers) transfer.AddHeader(header.c_str());
    bool refused = false;

    CURL* curl = transfer.Handle();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    transfer.SetTimeouts(options.connectTimeout, options.timeout);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.userAgent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    }
    if (options.session != nullptr && options.session->handle() != nullptr) {
        curl_easy_setopt(curl, CURLOPT_SHARE, options.session->handle());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }
    if (options.cancel != nullptr) transfer.SetCancel(options.cancel);
    ApplyEgressRoute(curl, options.egress);
    if (options.publicTargetsOnly) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenPublicSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &refused);
    }

    const CurlTransfer::Outcome outcome = transfer.Perform();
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
