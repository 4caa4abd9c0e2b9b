#pragma once

#include <string>

// What the batch tests' fake lookup service answers to a request for "/get.php?KIND&ADDRESS&TAG"
// (the target alone, or a whole request head): "KIND=ADDRESS", the address as it came, still
// percent-encoded; "-1" for hosts starting with "bad". It knows no run plan.
inline std::string FakeLookupAnswer(const std::string& request) {
    const auto kind = request.find('?') + 1;
    const auto address = request.find('&', kind) + 1;
    const std::string host = request.substr(address, request.find('&', address) - address);
    if (host.rfind("bad", 0) == 0) return "-1";
    return request.substr(kind, address - 1 - kind) + "=" + host;
}
