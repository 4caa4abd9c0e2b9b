#include "platform/net/http_fetch.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/net/curl_transfer.h"
#include "protocol/percent_encoding.h"

namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kMaxRedirects = 10;

// libcurl reads 0 as "no limit"; a limit is always kept.
std::chrono::milliseconds AtLeastOneMs(std::chrono::milliseconds limit) {
    return std::max(limit, std::chrono::milliseconds(1));
}

}  // namespace

std::string SafeRequestUrl(std::string_view url) {
    url = url.substr(0, url.find('#'));
    // The authority runs from after "scheme://" to the first "/" or "?"; only the object
    // after it (path and query) is encoded.
    const std::size_t schemeEnd = url.find("://");
    const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const std::size_t objectStart = std::min(url.find_first_of("/?", authorityStart), url.size());

    std::string out(url.substr(0, objectStart));
    out.reserve(url.size() + 16);
    AppendPercentEncoded(out, url.substr(objectStart), KeptBytes::kRequestLine);
    return out;
}

namespace {

// What every request of the program shares: HTTP/1.0 on a new connection, the user agent,
// the headers, the bounds and the cancel flag. False when the request must not be sent.
bool SetUpRequest(CurlTransfer& transfer, const std::string& target,
                  std::initializer_list<const char*> headers, const FetchLimits& limits) {
    if (!transfer) return false;
    for (const char* header : headers) {
        if (!transfer.AddHeader(header)) return false;
    }
    if (!limits.bearerToken.empty() &&
        !transfer.AddHeader(("Authorization: Bearer " + limits.bearerToken).c_str())) {
        return false;
    }
    CURL* h = transfer.Handle();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    // The target is already safe; libcurl must neither reject nor rewrite it.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    transfer.SetTimeouts(AtLeastOneMs(limits.connectTimeout), AtLeastOneMs(limits.totalTimeout));
    if (limits.cancel != nullptr) {
        if (limits.cancel->load()) return false;
        transfer.SetCancel(limits.cancel);
    }
    return true;
}

}  // namespace

std::string HttpGet(std::string_view url, const FetchLimits& limits) {
    return HttpGetWithHeader(url, nullptr, limits).body;
}

HttpReply HttpGetWithHeader(std::string_view url, const char* headerName, const FetchLimits& limits,
                            const char* otherHeaderName) {
    if (url.empty()) return {};
    CurlTransfer transfer(limits.maxBytes, limits.handles);
    const std::string target = SafeRequestUrl(url);
    if (!SetUpRequest(transfer, target, {"Cache-Control: no-cache", "Pragma: no-cache"}, limits)) {
        return {};
    }
    CURL* h = transfer.Handle();
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);

    if (transfer.Perform().tooLarge) return {};
    // Any other failure keeps what arrived before it: a broken-off reply is still a reply.
    HttpReply reply{transfer.TakeBody(), {}, {}, transfer.Status()};
    const auto read = [h](const char* name, std::string& out) {
        curl_header* header = nullptr;
        // Request -1: the last reply, after any redirect.
        if (name != nullptr &&
            curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
            header != nullptr && header->value != nullptr) {
            const std::string_view value(header->value);
            if (value.size() <= kMaxHeaderValue) out = value;
        }
    };
    read(headerName, reply.header);
    read(otherHeaderName, reply.otherHeader);
    return reply;
}

long HttpPost(std::string_view url, std::string_view body, const char* contentType,
              const FetchLimits& limits) {
    if (url.empty()) return 0;
    CurlTransfer transfer(limits.maxBytes, limits.handles);
    const std::string type = std::string("Content-Type: ") + contentType;
    const std::string target = SafeRequestUrl(url);
    if (!SetUpRequest(transfer, target, {type.c_str(), "Expect:"}, limits)) return 0;
    CURL* h = transfer.Handle();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));

    if (transfer.Perform().code != CURLE_OK) return 0;
    return transfer.Status();
}
