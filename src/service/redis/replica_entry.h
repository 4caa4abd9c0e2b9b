#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/serving/replica_roster.h"

// What a replica leaves under "zarkel:replica:NAME": "SECONDS VERSION", SECONDS Redis's time of
// its last word. Read back as untrusted input.
inline constexpr std::size_t kMaxReplicaNameBytes = 200;
inline constexpr std::size_t kMaxReplicaVersionBytes = 64;

// The replica of key part `name` and `value`, seen `now` (Redis's time) at most `life` ago; the
// name and version with bytes outside printable ASCII as '?' and cut to their bounds. Nullopt
// when the value is out of form or the name longer than its bound.
std::optional<ReplicaSeen> ReadReplicaEntry(std::string_view name, std::string_view value,
                                            long long now, std::chrono::seconds life);

// A name as a key part: bytes outside printable ASCII become '?', cut to `limit` bytes.
std::string PrintableCut(std::string_view name, std::size_t limit);
