// A reply of the aizhan API store's site-weight calls.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/sources/weight/weight_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AizhanReply reply =
        ReadAizhanReply(std::string_view(reinterpret_cast<const char*>(data), size));
    // Each weight read must be keyed by a domain of 1 to 253 bytes and lie from 0 to 10.
    for (const auto& [domain, weight] : reply.weights) {
        if (domain.empty() || domain.size() > 253 || weight < 0 || weight > 10) std::abort();
    }
    return 0;
}
