// The Redis address of ZARKEL_LOOKUP_REDIS, as a user or a config file gives it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/redis/redis_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto address = ParseRedisAddress(bytes);
    if (!address) return 0;
    if (address->host.empty() == address->socketPath.empty()) std::abort();  // exactly one
    if (address->port < 1 || address->port > 65535) std::abort();
    if (address->database < 0 || address->database > 1023) std::abort();
    const std::string printable = address->Printable();
    if (!address->password.empty() && printable.find(address->password) != std::string::npos &&
        printable.find(":***@") == std::string::npos) {
        std::abort();  // the password shown
    }
    return 0;
}
