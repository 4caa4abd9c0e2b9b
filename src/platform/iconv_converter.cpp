/*
 * Wraps one iconv descriptor: the constructor opens it, the destructor closes it only if the open
 * worked, and each Convert runs it over one buffer, growing the output as iconv asks.
 */
#include "platform/iconv_converter.h"

#include <iconv.h>

#include <cerrno>

IconvConverter::IconvConverter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}

IconvConverter::~IconvConverter() {
    if (ok()) iconv_close(m_handle);
}

bool IconvConverter::ok() const {
    return m_handle != reinterpret_cast<iconv_t>(-1);
}

IconvConverter::Stop IconvConverter::Convert(const char* in, std::size_t size, std::string& out,
                                             std::size_t& consumed) {
    consumed = 0;
    if (!ok()) return Stop::kInvalid;
    // Clears any shift state left by an earlier call.
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = size;
    const std::size_t start = out.size();
    out.resize(start + size * 2 + 16);
    char* dst = out.data() + start;
    std::size_t room = out.size() - start;
    Stop stop = Stop::kDone;
    while (left > 0) {
        if (iconv(m_handle, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            // Doubling may move the string's data, so dst and room are rebuilt from the offset
            // already written.
            out.resize(out.size() * 2);
            dst = out.data() + used;
            room = out.size() - used;
            continue;
        }
        // EINVAL means a sequence is cut off at the input's end; any other error, such as EILSEQ,
        // counts as invalid.
        stop = errno == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
        break;
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    consumed = size - left;
    return stop;
}
