// The egress identity list as a setting or file gives it: any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/egress_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const EgressList list = ParseEgressList(bytes);
    if (list.entries.size() > kMaxEgressEntries) std::abort();
    for (const EgressEntry& entry : list.entries) {
        const std::string name = entry.DisplayName();
        // A name read again is the same identity, credentials aside.
        const EgressList again = ParseEgressList(name);
        if (again.entries.size() != 1 || again.entries[0].DisplayName() != name) std::abort();
        for (const char c : entry.user + entry.password) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
    }
    for (const EgressRefusal& refusal : list.refused) {
        if (refusal.shown.size() > 200 || refusal.line == 0) std::abort();
    }
    return 0;
}
