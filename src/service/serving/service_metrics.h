#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/figure_kinds.h"
#include "service/desk/counted_pace_book.h"
#include "service/desk/figure_source.h"
#include "service/egress/egress_pool.h"

struct RedisCounters;

// What the service counts as it serves, in atomics any worker may bump: requests by endpoint
// and status, answers by kind and outcome. Written out in Prometheus' text format.
class ServiceMetrics final {
  public:
    enum class Endpoint { kLookup, kPlan, kMetrics, kStatus, kOther };
    static constexpr std::size_t kEndpointCount = 5;
    static constexpr std::array<int, 7> kStatuses = {200, 204, 400, 401, 404, 413, 503};
    // Outcomes of a lookup: a figure found now, one from the cache, "未配置", and "-1" by reason.
    static constexpr std::size_t kOutcomeCount = 9;

    // Gauges the serving layer reads when the text is written.
    struct Levels {
        std::size_t plansHeld = 0;
        std::size_t hostsAhead = 0;  // plan hosts the programs have not reached yet
        std::chrono::milliseconds aheadLag{0};
        std::size_t budgetHeldBytes = 0;
        std::size_t budgetLimitBytes = 0;
        bool tokenRequired = false;
        std::vector<EgressPool::State> identities;
        std::vector<std::string> engines;  // search URLs
        std::chrono::milliseconds engineInterval{0};
        std::vector<CountedPaceBook::Line> paces;  // per engine and identity
        const RedisCounters* redis = nullptr;      // none: the state is not shared on Redis
        bool redisUp = false;
    };

    void CountRequest(Endpoint endpoint, int status);
    // A request turned away for want of the token, before any work.
    void CountUnauthorized();
    void CountAnswer(std::string_view kind, const FigureAnswer& answer);

    // The value of one counter, for the status page and tests.
    std::uint64_t Answers(std::size_t kindIndex, std::size_t outcome) const;
    std::uint64_t Requests(Endpoint endpoint, int status) const;
    std::uint64_t CacheHits() const;
    std::chrono::seconds Uptime() const;

    std::string PrometheusText(const Levels& levels) const;

    static std::string_view EndpointName(Endpoint endpoint);
    static std::string_view OutcomeName(std::size_t outcome);
    // kFigureKinds' words, then "other" for a kind the service does not know.
    static std::string_view KindName(std::size_t kindIndex);
    static constexpr std::size_t kKindCount = kFigureCount + 1;

  private:
    // One more status column for any status not in kStatuses.
    std::array<std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1>, kEndpointCount>
        m_requests{};
    std::array<std::array<std::atomic<std::uint64_t>, kOutcomeCount>, kKindCount> m_answers{};
    std::atomic<std::uint64_t> m_unauthorized{0};
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

// A label value with backslash, double quote and line feed escaped as the text format asks.
std::string EscapeLabelValue(std::string_view value);
