// The X-Zarkel-Source header as the program reads it: what it reads writes back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/figure_origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto origin = ReadOrigin(bytes);
    if (!origin) return 0;
    if (origin->detail.size() > kOriginDetailLimit) std::abort();
    if (ReadOrigin(OriginText(*origin)) != origin) std::abort();
    return 0;
}
