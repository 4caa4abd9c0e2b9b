#include "platform/net/curl_handle_pool.h"

#include "platform/net/curl_global.h"

namespace {

// More idle handles than fetches that run at once in a session are never needed; a surplus
// one is closed with its connections.
constexpr std::size_t kMaxIdle = 8;

}  // namespace

CurlHandlePool::CurlHandlePool(Cookies cookies) {
    EnsureCurlInitialised();
    m_share = curl_share_init();
    if (m_share == nullptr) return;
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CurlHandlePool::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CurlHandlePool::Unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    if (cookies == Cookies::kShared) {
        m_cookiesShared = true;
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
}

CurlHandlePool::~CurlHandlePool() {
    // The share refuses to go while a handle still uses it.
    for (const Idle& idle : m_idle) curl_easy_cleanup(idle.handle);
    if (m_share != nullptr) curl_share_cleanup(m_share);
}

CURL* CurlHandlePool::Take(bool publicOnly) {
    CURL* handle = nullptr;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
            if (it->publicOnly == publicOnly) {
                handle = it->handle;
                m_idle.erase(std::next(it).base());
                break;
            }
        }
    }
    if (handle == nullptr) handle = curl_easy_init();
    // The cookie engine on, for each fetch: Give turns it off again (the cookies stay in the
    // share).
    if (handle != nullptr && m_cookiesShared) curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    return handle;
}

void CurlHandlePool::Give(CURL* handle, bool publicOnly) {
    if (handle == nullptr) return;
    // What the options point at (the fetch's buffers and flags) goes with the fetch.
    // This libcurl's reset drops the cookie file list without freeing it; clearing the option
    // frees it.
    if (m_cookiesShared) curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(handle);
    {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < kMaxIdle) {
            m_idle.push_back({handle, publicOnly});
            return;
        }
    }
    curl_easy_cleanup(handle);
}

void CurlHandlePool::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlHandlePool*>(self)->m_shareLocks[data].lock();
}

void CurlHandlePool::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlHandlePool*>(self)->m_shareLocks[data].unlock();
}
