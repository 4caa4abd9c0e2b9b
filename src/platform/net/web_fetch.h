#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CurlHandlePool;

// What the fetches of one source keep between them: libcurl handles with their open
// connections and DNS cache, and the cookies when asked (a search engine's pages). Fetches
// through one session may run at the same time; each has a handle of its own.
class WebSession final {
  public:
    enum class Cookies { kKept, kNone };
    explicit WebSession(Cookies cookies = Cookies::kKept);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;
    CurlHandlePool& Handles() const { return *m_handles; }
    bool KeepsCookies() const { return m_cookies == Cookies::kKept; }

  private:
    Cookies m_cookies;
    std::unique_ptr<CurlHandlePool> m_handles;
};

struct WebFetchOptions {
    std::size_t cap = 2 * 1024 * 1024;
    std::chrono::milliseconds timeout{15000};
    std::chrono::milliseconds connectTimeout{8000};
    long maxRedirects = 5;
    // Refuses every connection, redirects included, to a non-public address; such a
    // fetch also ignores proxies, since a proxy would reach the address for us.
    bool publicTargetsOnly = false;
    std::string userAgent;
    std::vector<std::string> headers;  // "Name: value"
    WebSession* session = nullptr;
    // When set to true (by another thread), the fetch ends at once as failed.
    const std::atomic<bool>* cancel = nullptr;
};

struct WebPage {
    // kUnreachable: the name did not resolve, the connection was refused or it timed out.
    enum class Outcome { kOk, kFailed, kTooLarge, kRefusedTarget, kUnreachable };
    Outcome outcome = Outcome::kFailed;
    long status = 0;
    std::string body;  // content-decoded (gzip etc.)
    std::string contentType;
    std::string finalUrl;
};

// GET of an http or https URL, following redirects up to the limit.
WebPage FetchWebPage(const std::string& url, const WebFetchOptions& options);
