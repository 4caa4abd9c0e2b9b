#pragma once

#include <string>
#include <string_view>

#include <chrono>
#include <optional>
#include <vector>

#include "service/serving/replica_roster.h"
#include "service/serving/service_metrics.h"

// The replicas the status page lists: this one always, the others when they share Redis.
struct ReplicaList {
    std::string self;  // this replica's name
    std::chrono::seconds selfUptime{0};
    bool shared = false;
    std::optional<std::vector<ReplicaSeen>> seen;  // nullopt: Redis could not be asked
};

// Text with &, <, >, " and ' as HTML character references.
std::string EscapeHtml(std::string_view text);

// The service's /status page: plain HTML without script or outside resources, every text
// escaped: replicas, egress identities, engines and their back-offs per identity, the queue,
// Redis, and the answers counted.
std::string StatusPage(const ServiceMetrics& metrics, const ServiceMetrics::Levels& levels,
                       const ReplicaList& replicas);
