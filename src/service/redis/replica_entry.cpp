/*
 * Parses a replica's roster entry: the digits before the value's first blank are Redis seconds,
 * turned into how long ago the replica spoke and clamped to 0..life. The rest of the value is its
 * version. Both the name and the version pass through PrintableCut.
 */
#include "service/redis/replica_entry.h"

#include <algorithm>

namespace {

// Decimal seconds of at most 12 digits.
std::optional<long long> Seconds(std::string_view digits) {
    // Twelve digits stay below 10^12, far inside long long, so the loop cannot overflow.
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string PrintableCut(std::string_view name, std::size_t limit) {
    std::string out(name.substr(0, limit));
    for (char& c : out) {
        if (c < 0x20 || c > 0x7e) c = '?';
    }
    return out;
}

std::optional<ReplicaSeen> ReadReplicaEntry(std::string_view name, std::string_view value,
                                            long long now, std::chrono::seconds life) {
    // A name over its bound is refused rather than cut, while the version after the blank is cut
    // to its own bound.
    if (name.empty() || name.size() > kMaxReplicaNameBytes) return std::nullopt;
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto at = Seconds(value.substr(0, blank));
    if (!at) return std::nullopt;
    // A time ahead of Redis's own (a clock set back) counts as now.
    const long long ago = std::clamp<long long>(now - *at, 0, life.count());
    return ReplicaSeen{PrintableCut(name, kMaxReplicaNameBytes),
                       PrintableCut(value.substr(blank + 1), kMaxReplicaVersionBytes),
                       std::chrono::seconds(ago)};
}
