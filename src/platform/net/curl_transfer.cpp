/*
 * Runs one request on a libcurl easy handle. The constructor borrows the handle from a pool or
 * creates it, then sets the options every transfer shares. Callers add headers, time-outs, a
 * cancel flag and their own options, and Perform attaches the headers and runs the transfer.
 * Arriving bytes go through Append into the body until the cap would be passed. The destructor
 * returns or destroys the handle, then frees the header list.
 */
#include "platform/net/curl_transfer.h"

#include "platform/net/curl_global.h"
#include "platform/net/curl_handle_pool.h"

namespace {

// libcurl asks this during the transfer (at least once a second while nothing moves); a
// non-zero answer aborts it.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The first argument is the flag given to SetCancel; the four byte counts are not used.
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

CurlTransfer::CurlTransfer(std::size_t maxBytes, CurlHandlePool* pool, bool publicOnly)
    : m_pool(pool), m_publicOnly(publicOnly), m_maxBytes(maxBytes) {
    EnsureCurlInitialised();
    m_handle = pool != nullptr ? pool->Take(publicOnly) : curl_easy_init();
    // Without a handle no option is set, and operator bool reports false.
    if (m_handle == nullptr) return;
    if (pool != nullptr && pool->Share() != nullptr) {
        curl_easy_setopt(m_handle, CURLOPT_SHARE, pool->Share());
    }
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Signals would interrupt other threads of the program; time-outs work without them.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::Append);
    // The write callback receives this object's address, which is why copying is deleted.
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
}

CurlTransfer::~CurlTransfer() {
    if (m_pool != nullptr) {
        // Reset there, so before the header list and this object it points at are gone.
        m_pool->Give(m_handle, m_publicOnly);
    } else if (m_handle != nullptr) {
        curl_easy_cleanup(m_handle);
    }
    curl_slist_free_all(m_headers);
}

bool CurlTransfer::AddHeader(const char* header) {
    // On failure curl_slist_append returns null and leaves the old list alive, so m_headers is
    // replaced only on success.
    curl_slist* longer = curl_slist_append(m_headers, header);
    if (longer == nullptr) return false;
    m_headers = longer;
    return true;
}

void CurlTransfer::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
}

void CurlTransfer::SetCancel(const std::atomic<bool>* cancel) {
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
}

CurlTransfer::Outcome CurlTransfer::Perform() {
    // The list is attached only here, so every header added before Perform is sent.
    if (m_headers != nullptr) curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
    const CURLcode code = curl_easy_perform(m_handle);
    return {code, m_overflow || code == CURLE_FILESIZE_EXCEEDED};
}

long CurlTransfer::Status() const {
    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::size_t CurlTransfer::Append(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t n = size * count;
    // The body never exceeds m_maxBytes, so the subtraction cannot wrap. With a cap of 10, 8 bytes
    // stored and a chunk of 3, the test 3 > 2 sets m_overflow.
    if (n > transfer->m_maxBytes - transfer->m_body.size()) {
        transfer->m_overflow = true;
        return 0;  // aborts the transfer
    }
    transfer->m_body.append(data, n);
    return n;
}
