/*
 * Counts requests and lookup answers in fixed tables of relaxed atomics, then writes them as
 * Prometheus text together with gauges the caller supplies. A request lands in the row of its
 * endpoint and the column of its status's position in kStatuses, with one spare column for any
 * other status. An answer lands in the row of its kind's position in kFigureKinds, with unknown
 * kinds one past the end, and in the column of the outcome index built by CountAnswer.
 * PrometheusText and the status page read the same tables through Answers and CacheHits, so both
 * show the same counts. Every label value passes through EscapeLabelValue before it is written.
 */
#include "service/serving/service_metrics.h"

#include <algorithm>

#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"
#include "service/redis/redis_counters.h"

namespace {

// Outcome columns of m_answers: four fixed ones, then one per entry of kReasons, so kFirstReason
// plus kReasons.size() gives kOutcomeCount (4 + 5 = 9).
constexpr std::size_t kFound = 0;
constexpr std::size_t kCached = 1;
constexpr std::size_t kNotConfiguredOutcome = 2;
constexpr std::size_t kFailedUnknown = 3;
constexpr std::size_t kFirstReason = 4;  // then one per FailureReason, in its order

// These failure reasons get their own outcome columns, in this order. A reason not listed here is
// counted under kFailedUnknown. For example, kKeyRefused sits at position 3, so its column is 4 +
// 3 = 7.
constexpr std::array<FailureReason, 5> kReasons = {
    FailureReason::kUnreachable, FailureReason::kBlocked, FailureReason::kRankListMissing,
    FailureReason::kKeyRefused, FailureReason::kNotAHost};

// Linear search by kind word. An unknown kind gets kFigureKinds.size(), the index one past the
// known kinds, which KindName reports as "other".
std::size_t KindIndex(std::string_view kind) {
    for (std::size_t i = 0; i < kFigureKinds.size(); ++i) {
        if (kFigureKinds[i].kind == kind) return i;
    }
    return kFigureKinds.size();
}

// Gives the status's position in kStatuses, or kStatuses.size() when the status is not listed,
// which is the spare column of m_requests. For example, 413 gives 5 and 500 gives 7.
std::size_t StatusIndex(int status) {
    const auto& statuses = ServiceMetrics::kStatuses;
    return static_cast<std::size_t>(std::find(statuses.begin(), statuses.end(), status) -
                                    statuses.begin());
}

// Writes the HELP and TYPE lines that open a metric family in the text format, ahead of its
// samples.
void Header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Turns milliseconds into fractional seconds through std::to_string, which prints six decimals:
// 1500 ms becomes "1.500000".
std::string Seconds(std::chrono::milliseconds duration) {
    return std::to_string(static_cast<double>(duration.count()) / 1000.0);
}

// The engines' pace per identity: one sample per pair counted.
void AppendPaces(std::string& out, const std::vector<CountedPaceBook::Line>& lines) {
    // Each family pairs its header with a function that pulls one value out of a line. Every
    // family therefore emits one sample per pace line, labelled with the identity and the engine.
    struct Family {
        const char* name;
        const char* type;
        const char* help;
        std::string (*value)(const CountedPaceBook::Line&);
    };
    const Family families[] = {
        {"zarkel_engine_turns_total", "counter",
         "Turns booked with an engine (the search URL) by an egress identity: a request sent, "
         "or passed on when the identity was found failing or blocked meanwhile.",
         [](const CountedPaceBook::Line& l) { return std::to_string(l.turns); }},
        {"zarkel_pacing_waits_total", "counter",
         "Requests that waited for their identity's turn at an engine.",
         [](const CountedPaceBook::Line& l) { return std::to_string(l.waits); }},
        {"zarkel_pacing_wait_seconds_total", "counter",
         "Time requests waited for their identity's turn at an engine.",
         [](const CountedPaceBook::Line& l) { return Seconds(l.waited); }},
        {"zarkel_backoffs_total", "counter",
         "Back-offs begun by this replica after an engine showed an identity its verification "
         "page.",
         [](const CountedPaceBook::Line& l) { return std::to_string(l.backOffs); }},
        {"zarkel_backoff_seconds_left", "gauge",
         "How long an identity's back-off at an engine still runs (shared with other replicas).",
         [](const CountedPaceBook::Line& l) { return Seconds(l.backOffLeft); }},
    };
    // Each family is written whole before the next begins, so all of a family's samples sit
    // together under its own HELP and TYPE lines.
    for (const Family& family : families) {
        Header(out, family.name, family.type, family.help);
        for (const CountedPaceBook::Line& line : lines) {
            out.append(family.name)
                .append("{identity=\"")
                .append(EscapeLabelValue(line.identity))
                .append("\",engine=\"")
                .append(EscapeLabelValue(line.server))
                .append("\"} ")
                .append(family.value(line))
                .append("\n");
        }
    }
}

void AppendIdentities(std::string& out, const std::vector<EgressPool::State>& identities) {
    Header(out, "zarkel_identity_set_aside", "gauge",
           "1 while an egress identity is set aside after failing several times in a row.");
    // An identity counts as set aside while any time remains on asideLeft, so this gauge is only
    // ever 1 or 0.
    for (const EgressPool::State& identity : identities) {
        out += "zarkel_identity_set_aside{identity=\"" + EscapeLabelValue(identity.name) + "\"} " +
               (identity.asideLeft.count() > 0 ? "1" : "0") + "\n";
    }
    Header(out, "zarkel_identity_failures_in_a_row", "gauge",
           "Failed requests in a row through an egress identity.");
    for (const EgressPool::State& identity : identities) {
        out += "zarkel_identity_failures_in_a_row{identity=\"" + EscapeLabelValue(identity.name) +
               "\"} " + std::to_string(identity.failuresInARow) + "\n";
    }
}

// Writes the up gauge, then one counter per listed RedisCounters field. Called only when the
// levels carry Redis counters.
void AppendRedis(std::string& out, const RedisCounters& redis, bool up) {
    Header(out, "zarkel_redis_up", "gauge",
           "1 while the shared state on Redis is used, 0 while this replica works alone.");
    out += std::string("zarkel_redis_up ") + (up ? "1" : "0") + "\n";
    // The table refers to the atomics themselves, so each value is loaded only when its line is
    // written.
    struct Counter {
        const char* name;
        const std::atomic<std::uint64_t>& value;
        const char* help;
    };
    const Counter counters[] = {
        {"zarkel_redis_errors_total", redis.errors,
         "Redis calls that got no answer (broken connection, time-out)."},
        {"zarkel_redis_fallbacks_total", redis.fallbacks,
         "Redis calls not made because Redis was down: done in this replica's memory."},
        {"zarkel_redis_reconnects_total", redis.reconnects, "Times Redis answered again."},
        {"zarkel_redis_lease_waits_total", redis.leaseWaits,
         "Lookups that waited for another replica's answer."},
        {"zarkel_redis_lease_takeovers_total", redis.leaseTakeovers,
         "Leases taken over after their holder's expired."},
        {"zarkel_redis_lease_renewals_total", redis.leaseRenewals,
         "Leases renewed for a lookup still under way."},
    };
    for (const Counter& counter : counters) {
        Header(out, counter.name, "counter", counter.help);
        out.append(counter.name)
            .append(" ")
            .append(std::to_string(counter.value.load(std::memory_order_relaxed)))
            .append("\n");
    }
}

}  // namespace

// Escapes only backslash, double quote and line feed. Every other byte, including non-ASCII UTF-8,
// is copied unchanged, so say "x" becomes say \"x\".
std::string EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// kOther, and any value outside the named cases, fall through to "other".
std::string_view ServiceMetrics::EndpointName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::kLookup:
            return "lookup";
        case Endpoint::kPlan:
            return "plan";
        case Endpoint::kMetrics:
            return "metrics";
        case Endpoint::kStatus:
            return "status";
        case Endpoint::kOther:
            break;
    }
    return "other";
}

// Reverses the outcome index that CountAnswer builds: indices from kFirstReason onward map through
// kReasons to their reason word. Callers pass indices below kOutcomeCount.
std::string_view ServiceMetrics::OutcomeName(std::size_t outcome) {
    switch (outcome) {
        case kFound:
            return "figure";
        case kCached:
            return "cached";
        case kNotConfiguredOutcome:
            return "not_configured";
        case kFailedUnknown:
            return "failed";
        default:
            return ReasonWord(kReasons[outcome - kFirstReason]);
    }
}

// kFigureKinds.size(), the row for unknown kinds, and any index past it are named "other".
std::string_view ServiceMetrics::KindName(std::size_t kindIndex) {
    return kindIndex < kFigureKinds.size() ? kFigureKinds[kindIndex].kind : "other";
}

// The endpoint's enum value picks the row and the status picks the column; a status missing from
// kStatuses goes to the spare column. Relaxed increments keep no ordering with other memory, since
// each counter is read back on its own.
void ServiceMetrics::CountRequest(Endpoint endpoint, int status) {
    m_requests[static_cast<std::size_t>(endpoint)][StatusIndex(status)].fetch_add(
        1, std::memory_order_relaxed);
}

void ServiceMetrics::CountUnauthorized() {
    m_unauthorized.fetch_add(1, std::memory_order_relaxed);
}

// Outcome precedence: a cached answer counts as cached whatever its text. Otherwise the text
// decides between not configured and no figure, and any other text is a figure found now. A
// no-figure answer whose reason appears in kReasons goes to that reason's column; one without a
// reason, or with an unlisted reason, counts as failed.
void ServiceMetrics::CountAnswer(std::string_view kind, const FigureAnswer& answer) {
    std::size_t outcome = kFound;
    if (answer.cached) {
        outcome = kCached;
    } else if (answer.text == kNotConfigured) {
        outcome = kNotConfiguredOutcome;
    } else if (answer.text == kNoFigure) {
        outcome = kFailedUnknown;
        if (answer.reason) {
            const auto at = std::find(kReasons.begin(), kReasons.end(), *answer.reason);
            if (at != kReasons.end()) outcome = kFirstReason + (at - kReasons.begin());
        }
    }
    // An unknown kind is counted in the extra last row.
    m_answers[KindIndex(kind)][outcome].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ServiceMetrics::Answers(std::size_t kindIndex, std::size_t outcome) const {
    return m_answers[kindIndex][outcome].load(std::memory_order_relaxed);
}

std::uint64_t ServiceMetrics::Requests(Endpoint endpoint, int status) const {
    return m_requests[static_cast<std::size_t>(endpoint)][StatusIndex(status)].load(
        std::memory_order_relaxed);
}

// Sums the cached column over every kind row, the unknown-kind row included.
std::uint64_t ServiceMetrics::CacheHits() const {
    std::uint64_t hits = 0;
    for (std::size_t k = 0; k < kKindCount; ++k) hits += Answers(k, kCached);
    return hits;
}

// Measured on the steady clock from m_started, which is set when the object is built, so changes
// to the wall clock do not affect it.
std::chrono::seconds ServiceMetrics::Uptime() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            m_started);
}

// Writes the service's own counters first, then the caller's levels, identities, paces and, when
// present, Redis. Request and answer series with a zero count are skipped, so each one appears
// only after its first count.
std::string ServiceMetrics::PrometheusText(const Levels& levels) const {
    std::string out;
    Header(out, "zarkel_requests_total", "counter",
           "Requests answered by the service, by endpoint and status.");
    for (std::size_t e = 0; e < kEndpointCount; ++e) {
        const auto endpoint = EscapeLabelValue(EndpointName(static_cast<Endpoint>(e)));
        // The loop runs through kStatuses.size() inclusive, so the spare column is written as
        // well, labelled with status "other".
        for (std::size_t s = 0; s <= kStatuses.size(); ++s) {
            const std::uint64_t n = m_requests[e][s].load(std::memory_order_relaxed);
            if (n == 0) continue;
            const std::string status =
                s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
            out += "zarkel_requests_total{endpoint=\"" + endpoint + "\",status=\"" + status +
                   "\"} " + std::to_string(n) + "\n";
        }
    }
    Header(out, "zarkel_unauthorized_requests_total", "counter",
           "Requests refused with 401 for want of the token, before any work.");
    out += "zarkel_unauthorized_requests_total " +
           std::to_string(m_unauthorized.load(std::memory_order_relaxed)) + "\n";
    // The outcome labels come from OutcomeName, so they match the columns that CountAnswer fills.
    Header(out, "zarkel_answers_total", "counter",
           "Lookup answers by figure kind and outcome (a failure by its reason).");
    for (std::size_t k = 0; k < kKindCount; ++k) {
        const auto kind = EscapeLabelValue(KindName(k));
        for (std::size_t o = 0; o < kOutcomeCount; ++o) {
            const std::uint64_t n = Answers(k, o);
            if (n == 0) continue;
            out += "zarkel_answers_total{kind=\"" + kind + "\",outcome=\"" +
                   EscapeLabelValue(OutcomeName(o)) + "\"} " + std::to_string(n) + "\n";
        }
    }
    Header(out, "zarkel_cache_hits_total", "counter", "Lookups answered from the cache.");
    out += "zarkel_cache_hits_total " + std::to_string(CacheHits()) + "\n";
    Header(out, "zarkel_plans_held", "gauge", "Run plans held for working ahead.");
    out += "zarkel_plans_held " + std::to_string(levels.plansHeld) + "\n";
    Header(out, "zarkel_work_ahead_hosts", "gauge",
           "Hosts of the run plans held that their programs have not reached yet.");
    out += "zarkel_work_ahead_hosts " + std::to_string(levels.hostsAhead) + "\n";
    Header(out, "zarkel_work_ahead_lag_seconds", "gauge",
           "How long the plan that waited longest has waited for its program's next request.");
    out += "zarkel_work_ahead_lag_seconds " + Seconds(levels.aheadLag) + "\n";
    Header(out, "zarkel_body_budget_bytes", "gauge",
           "Bytes of request bodies and plans held, and the budget's limit.");
    out +=
        "zarkel_body_budget_bytes{state=\"held\"} " + std::to_string(levels.budgetHeldBytes) + "\n";
    out += "zarkel_body_budget_bytes{state=\"limit\"} " + std::to_string(levels.budgetLimitBytes) +
           "\n";
    AppendIdentities(out, levels.identities);
    AppendPaces(out, levels.paces);
    // With no Redis counters in the levels, the whole set of Redis families is left out, not
    // written as zeros.
    if (levels.redis != nullptr) AppendRedis(out, *levels.redis, levels.redisUp);
    Header(out, "zarkel_token_required", "gauge", "1 when requests must carry the token.");
    out += std::string("zarkel_token_required ") + (levels.tokenRequired ? "1" : "0") + "\n";
    Header(out, "zarkel_uptime_seconds", "gauge", "Seconds since the service started.");
    out += "zarkel_uptime_seconds " + std::to_string(Uptime().count()) + "\n";
    Header(out, "zarkel_build_info", "gauge", "The service's version.");
    // The build-info gauge always reads 1; the version is carried only in its label.
    out += "zarkel_build_info{version=\"" + EscapeLabelValue(ZARKEL_VERSION) + "\"} 1\n";
    return out;
}
