#pragma once

#include <cstddef>
#include <string>

// A conversion between two named encodings (iconv's names: "GB18030", "UTF-8", "UTF-16LE",
// ...): through iconv on Linux, through the code page API on Windows, whose targets are
// GB18030, UTF-8 and UTF-16LE only. Not shared between threads; reset per call.
class IconvConverter final {
  public:
    IconvConverter(const char* to, const char* from);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    enum class Stop { kDone, kInvalid, kIncomplete };

    // Converts as much of [in, in + size) as it can, appending to `out`. `consumed` tells how
    // many input bytes were used; on kInvalid / kIncomplete the next byte could not be read.
    Stop Convert(const char* in, std::size_t size, std::string& out, std::size_t& consumed);

    bool ok() const;

  private:
    void* m_handle;  // the platform's descriptor
};
