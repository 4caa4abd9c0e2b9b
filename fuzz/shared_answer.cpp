// An answer record another service left in Redis.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/redis/shared_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto answer = ReadSharedAnswer(bytes, "title");
    if (!answer) return 0;
    // What is read writes back to a record that reads the same.
    const auto again = ReadSharedAnswer(WriteSharedAnswer("title", *answer), "title");
    if (!again || again->figure != answer->figure || again->others != answer->others ||
        again->reason != answer->reason || again->origin != answer->origin) {
        std::abort();
    }
    return 0;
}
