#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

class CurlHandlePool;

// One libcurl transfer as every fetch of the program makes it: an easy handle limited to http
// and https, without signals, with time-outs and a body bounded to `maxBytes` (a longer one
// aborts the transfer). Each fetch sets its own further options on Handle() before Perform.
// With a pool the handle is borrowed from it (reset, so it starts as a new one) and given back
// at the end; `publicOnly` says whether the fetch refuses non-public addresses.
class CurlTransfer final {
  public:
    explicit CurlTransfer(std::size_t maxBytes, CurlHandlePool* pool = nullptr,
                          bool publicOnly = false);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // False when libcurl made no handle; the transfer must not be used then.
    explicit operator bool() const { return m_handle != nullptr; }
    CURL* Handle() const { return m_handle; }

    // Adds a request header ("Name: value"); false when it could not be added.
    bool AddHeader(const char* header);
    // libcurl reads 0 as "no limit".
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    // The transfer aborts soon after `cancel` becomes true.
    void SetCancel(const std::atomic<bool>* cancel);

    struct Outcome {
        CURLcode code = CURLE_OK;
        bool tooLarge = false;  // the body passed maxBytes
    };
    Outcome Perform();
    // The status of the last reply; 0 when none came.
    long Status() const;
    std::string TakeBody() { return std::move(m_body); }

  private:
    static std::size_t Append(char* data, std::size_t size, std::size_t count, void* self);

    CURL* m_handle = nullptr;
    CurlHandlePool* m_pool;
    bool m_publicOnly;
    curl_slist* m_headers = nullptr;
    std::string m_body;
    std::size_t m_maxBytes;
    bool m_overflow = false;
};
