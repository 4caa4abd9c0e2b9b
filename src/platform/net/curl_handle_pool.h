#pragma once

#include <curl/curl.h>

#include <array>
#include <iterator>
#include <mutex>
#include <vector>

// Easy handles kept between the fetches of one session, with a DNS cache (and, if asked, one
// cookie store) shared between them: a fetch reuses a handle's kept connections and buffers
// instead of building them anew. A handle is lent to one fetch at a time and is reset to
// libcurl's defaults when it comes back, so nothing set for one fetch carries into the next.
// Cookies only through a pool that shares them. Thread-safe.
class CurlHandlePool final {
  public:
    enum class Cookies { kNone, kShared };
    explicit CurlHandlePool(Cookies cookies = Cookies::kNone);
    ~CurlHandlePool();
    CurlHandlePool(const CurlHandlePool&) = delete;
    CurlHandlePool& operator=(const CurlHandlePool&) = delete;

    // A handle at libcurl's defaults (null when libcurl made none). `publicOnly` fetches refuse
    // non-public addresses when a connection opens, so they only get handles whose kept
    // connections were all opened under that check.
    CURL* Take(bool publicOnly);
    void Give(CURL* handle, bool publicOnly);
    // The share every handle of the pool must carry; null when libcurl made none.
    CURLSH* Share() const { return m_share; }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    struct Idle {
        CURL* handle;
        bool publicOnly;
    };
    std::mutex m_mutex;
    std::vector<Idle> m_idle;
    // One per kind of shared data, locked by libcurl while a handle uses it.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_shareLocks;
    CURLSH* m_share = nullptr;
    bool m_cookiesShared = false;
};
