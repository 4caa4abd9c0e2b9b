#include "service/serving/service_metrics.h"

#include <algorithm>

#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"

namespace {

constexpr std::size_t kFound = 0;
constexpr std::size_t kCached = 1;
constexpr std::size_t kNotConfiguredOutcome = 2;
constexpr std::size_t kFailedUnknown = 3;
constexpr std::size_t kFirstReason = 4;  // then one per FailureReason, in its order

constexpr std::array<FailureReason, 5> kReasons = {
    FailureReason::kUnreachable, FailureReason::kBlocked, FailureReason::kRankListMissing,
    FailureReason::kKeyRefused, FailureReason::kNotAHost};

std::size_t KindIndex(std::string_view kind) {
    for (std::size_t i = 0; i < kFigureKinds.size(); ++i) {
        if (kFigureKinds[i].kind == kind) return i;
    }
    return kFigureKinds.size();
}

std::size_t StatusIndex(int status) {
    const auto& statuses = ServiceMetrics::kStatuses;
    return static_cast<std::size_t>(std::find(statuses.begin(), statuses.end(), status) -
                                    statuses.begin());
}

void Header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

}  // namespace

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

std::string_view ServiceMetrics::KindName(std::size_t kindIndex) {
    return kindIndex < kFigureKinds.size() ? kFigureKinds[kindIndex].kind : "other";
}

void ServiceMetrics::CountRequest(Endpoint endpoint, int status) {
    m_requests[static_cast<std::size_t>(endpoint)][StatusIndex(status)].fetch_add(
        1, std::memory_order_relaxed);
}

void ServiceMetrics::CountUnauthorized() {
    m_unauthorized.fetch_add(1, std::memory_order_relaxed);
}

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
    m_answers[KindIndex(kind)][outcome].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ServiceMetrics::Answers(std::size_t kindIndex, std::size_t outcome) const {
    return m_answers[kindIndex][outcome].load(std::memory_order_relaxed);
}

std::uint64_t ServiceMetrics::Requests(Endpoint endpoint, int status) const {
    return m_requests[static_cast<std::size_t>(endpoint)][StatusIndex(status)].load(
        std::memory_order_relaxed);
}

std::uint64_t ServiceMetrics::CacheHits() const {
    std::uint64_t hits = 0;
    for (std::size_t k = 0; k < kKindCount; ++k) hits += Answers(k, kCached);
    return hits;
}

std::chrono::seconds ServiceMetrics::Uptime() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            m_started);
}

std::string ServiceMetrics::PrometheusText(const Levels& levels) const {
    std::string out;
    Header(out, "zarkel_requests_total", "counter",
           "Requests answered by the service, by endpoint and status.");
    for (std::size_t e = 0; e < kEndpointCount; ++e) {
        const auto endpoint = EscapeLabelValue(EndpointName(static_cast<Endpoint>(e)));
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
    out += "zarkel_work_ahead_lag_seconds " +
           std::to_string(static_cast<double>(levels.aheadLag.count()) / 1000.0) + "\n";
    Header(out, "zarkel_body_budget_bytes", "gauge",
           "Bytes of request bodies and plans held, and the budget's limit.");
    out +=
        "zarkel_body_budget_bytes{state=\"held\"} " + std::to_string(levels.budgetHeldBytes) + "\n";
    out += "zarkel_body_budget_bytes{state=\"limit\"} " + std::to_string(levels.budgetLimitBytes) +
           "\n";
    Header(out, "zarkel_token_required", "gauge", "1 when requests must carry the token.");
    out += std::string("zarkel_token_required ") + (levels.tokenRequired ? "1" : "0") + "\n";
    Header(out, "zarkel_uptime_seconds", "gauge", "Seconds since the service started.");
    out += "zarkel_uptime_seconds " + std::to_string(Uptime().count()) + "\n";
    Header(out, "zarkel_build_info", "gauge", "The service's version.");
    out += "zarkel_build_info{version=\"" + EscapeLabelValue(ZARKEL_VERSION) + "\"} 1\n";
    return out;
}
