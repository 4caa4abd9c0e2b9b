// A reply of the PageRank API.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/sources/page_rank/page_rank_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto rank = ReadOpenPageRank(std::string_view(reinterpret_cast<const char*>(data), size));
    // A rank read from any reply must lie from 0 to 10; reading no rank at all is also accepted.
    if (rank && (*rank < 0 || *rank > 10)) std::abort();
    return 0;
}
