#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/net/http_fetch.h"
#include "protocol/figure_kinds.h"
#include "protocol/figure_set.h"
#include "query/metric_lookup.h"
#include "query/service_host.h"

// "http://" host and the lookup's request target (see LookupTarget).
Text BuildLookupUrl(std::string_view serviceHost, const FigureKind& figure,
                    std::string_view address);

// The reply body of the GET of `url`; empty when no usable reply came.
std::string FetchReply(std::string_view url, const FetchLimits& limits = {});

// UTF-8 reply to code page 936 text, up to the first zero byte. A reply that is not wholly
// valid UTF-8 gives the empty text: no half-converted figures.
Text DecodeReply(std::string_view bytes);

// The service's "-1" (exactly that) shows as the fail mark; any other reply as it is.
Text CellText(const Text& reply);

// The lookup of the query run: one GET to the service per figure and address. When a run
// starts it tells the service the run's plan once, so the service can work ahead; a service
// that does not take it is not told again that run, and the lookups are the same either way.
class ServiceLookup final : public MetricLookup {
  public:
    // Always the same host.
    explicit ServiceLookup(Text serviceHost, FetchLimits limits = {});
    // The host asked before each lookup: a service the program runs as its child may be on
    // another port after a restart. No host: the cell stays empty.
    explicit ServiceLookup(ServiceHosts& hosts, FetchLimits limits = {});
    ~ServiceLookup() override;
    Text LookupMetric(const FigureKind& figure, const Text& address) override;
    // The reason comes from the reply's kReasonHeader, the origin from its kOriginHeader; a
    // word this side does not know gives none.
    CellAnswer LookupCell(const FigureKind& figure, const Text& address) override;
    void PlanRun(const std::vector<Text>& addresses, const FigureSet& ticks) override;
    void CancelLookups() override { m_cancelled.store(true); }

  private:
    std::unique_ptr<ServiceHosts> m_ownHosts;
    ServiceHosts& m_hosts;
    std::unique_ptr<CurlHandlePool> m_handles;  // lent to the lookups, one each at a time
    FetchLimits m_limits;
    std::atomic<bool> m_cancelled{false};
    std::string m_client;  // this program's name for its plans: a new run's replaces the last
};
