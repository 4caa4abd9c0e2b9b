// A replica's key and value another service left in Redis: "NAME\nVALUE".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/redis/replica_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The input splits at its first LF into name and value; with no LF the whole input is the name
    // and the value is empty.
    const std::size_t split = bytes.find('\n');
    const std::string_view name = bytes.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? "" : bytes.substr(split + 1);
    // With 60 seconds passed as the last argument, an accepted entry's ago must lie from 0 to 60,
    // and its name and version must stay within their byte limits.
    const auto seen = ReadReplicaEntry(name, value, 1800000000, std::chrono::seconds(60));
    if (!seen) return 0;
    if (seen->name.size() > kMaxReplicaNameBytes ||
        seen->version.size() > kMaxReplicaVersionBytes || seen->ago.count() < 0 ||
        seen->ago.count() > 60) {
        std::abort();
    }
    // Name and version may hold only printable ASCII, from space to tilde.
    for (const char c : seen->name + seen->version) {
        if (c < 0x20 || c > 0x7e) std::abort();
    }
    return 0;
}
