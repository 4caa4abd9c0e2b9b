// The comma list of service addresses the programs read from ZARKEL_SERVICE_HOST.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "query/service_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Every host split off must be non-empty, within kMaxServiceHostBytes, and free of blanks,
    // commas, slashes, @, ?, # and line breaks.
    const std::vector<Text> hosts = SplitServiceHosts(bytes);
    if (hosts.size() > kMaxServiceHosts) std::abort();
    for (const Text& host : hosts) {
        if (host.empty() || host.size() > kMaxServiceHostBytes) std::abort();
        if (host.find_first_of(" ,/@?#\r\n") != Text::npos) std::abort();
    }
    ServiceHostList list(hosts);
    // Runs one more round than there are hosts, marking each current host unanswered, so the list
    // must keep naming only a split host or an empty text.
    for (std::size_t i = 0; i < hosts.size() + 1; ++i) {
        const Text host = list.CurrentHost();
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end() && !host.empty()) {
            std::abort();
        }
        list.NoReplyFrom(host);
    }
    return 0;
}
