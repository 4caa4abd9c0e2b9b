// A request as the lookup service reads it off the wire: the head, then the query.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/http_request_head.h"
#include "protocol/lookup_request.h"
#include "protocol/percent_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // HttpHeadEnd must give npos or an offset within the input; substr with npos then keeps the
    // whole input as the head.
    const std::size_t end = HttpHeadEnd(bytes);
    if (end != std::string_view::npos && end > bytes.size()) std::abort();
    // A parsed head needs a target starting with '/' and a bearer free of CR and LF; its target is
    // then read as a lookup request.
    if (const auto head = ParseHttpRequestHead(bytes.substr(0, end))) {
        if (head->target.empty() || head->target.front() != '/') std::abort();
        if (head->bearer.find_first_of("\r\n") != std::string::npos) std::abort();
        ParseLookupRequest(head->target);
    }
    ParseLookupRequest(bytes);
    // Percent-encoding any bytes and decoding them back must give the same bytes.
    if (PercentDecode(PercentEncode(bytes)) != bytes) std::abort();
    return 0;
}
