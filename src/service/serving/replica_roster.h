#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One replica of the service seen lately: its name and version as it announced them.
struct ReplicaSeen {
    std::string name;
    std::string version;
    std::chrono::seconds ago{0};  // since it last said it was there
};

// The replicas of the service that share state, each announcing itself now and then.
class ReplicaRoster {
  public:
    virtual ~ReplicaRoster() = default;
    // Announces this replica under `name` from now on, until the roster ends.
    virtual void Join(std::string name) = 0;
    // The replicas seen in the last minute, ordered by name; nullopt when they cannot be
    // asked now.
    virtual std::optional<std::vector<ReplicaSeen>> Seen() = 0;
};
