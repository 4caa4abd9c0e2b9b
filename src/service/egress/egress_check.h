#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/egress_list.h"

struct ServiceSettings;

// One search engine as the identity check asks it: its name and a whole result-page URL.
struct EngineProbe {
    std::string engine;  // "baidu", "sogou", "360"
    std::string url;
};

// The service's engines (their URLs from the settings), each asked for a "site:" query of
// its own host.
std::vector<EngineProbe> EngineProbes(const ServiceSettings& settings);

// What one identity's check found.
struct EgressCheckResult {
    // kNormal: a result page; kVerification: a verification page or a refusal status (403,
    // 429, 503); kUnexpected: a page that is neither; kProxyRefused: the proxy wants other
    // credentials (407, or 401 from the proxy); kNoAnswer: nothing came back (refused, timed
    // out, the proxy failed or could not reach the engine).
    enum class Verdict { kNormal, kVerification, kUnexpected, kProxyRefused, kNoAnswer };
    struct EngineResult {
        std::string engine;
        Verdict verdict = Verdict::kNoAnswer;
        long status = 0;  // the reply's status; 0 without one
    };
    std::size_t index = 0;   // in the list checked
    std::string identity;    // the identity's display name (no password)
    bool reachable = false;  // some engine answered through it
    // Time to the first connection (the proxy's, or the engine's going out directly), the
    // shortest over the engines; none when no connection stood.
    std::optional<std::chrono::milliseconds> connectLatency;
    std::vector<EngineResult> engines;  // in the order of the probes
};

struct EgressCheckOptions {
    std::chrono::milliseconds timeout{10000};  // of each request
    std::size_t parallel = 8;                  // identities checked at once
};

// Checks each identity against each engine, identities side by side. `report` is called on
// the calling thread once per identity as its checks end (in the order they end); the call
// returns when all are reported, or soon after `cancel` becomes true (then reporting no
// more). GUI-free: the settings dialog runs it on a worker thread.
void CheckEgress(const std::vector<EgressEntry>& identities, const std::vector<EngineProbe>& probes,
                 const EgressCheckOptions& options, const std::atomic<bool>& cancel,
                 const std::function<void(const EgressCheckResult&)>& report);
