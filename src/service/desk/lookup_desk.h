#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/desk/ahead_planner.h"
#include "service/desk/answer_cache.h"
#include "service/desk/counted_pace_book.h"
#include "service/desk/figure_sources.h"
#include "service/desk/lookup_board.h"
#include "service/desk/lookup_sharing.h"
#include "service/desk/pace_book.h"
#include "service/egress/egress_pool.h"
#include "service/service_settings.h"

// Answers one request of the lookup protocol: the figure as UTF-8 text, "-1" when it cannot
// be had. It routes each kind to its source, caches what they find and works ahead of the
// programs that tell their run plan; only real figures are cached ("未配置" is not, so a key
// set later takes effect at once), and a failure is tried again on the next request. Safe to
// call from many threads. With `sharing`, the cache and the lookups under way are shared with
// other services (on Redis); the desk keeps neither itself then.
class LookupDesk final {
  public:
    // With `sharing`, the answers, the lookups under way and the identities' pace are kept
    // with other services; what it leaves null stays in this desk's own memory.
    LookupDesk(ServiceSettings settings, bool refusePrivateTargets, DeskSharing sharing = {});
    ~LookupDesk();
    LookupDesk(const LookupDesk&) = delete;
    LookupDesk& operator=(const LookupDesk&) = delete;

    // The figure, and with "-1" its reason when one is known (a cached figure has none).
    FigureAnswer Answer(std::string_view kind, std::string_view address, std::string_view tag);

    enum class PlanOutcome { kTaken, kMalformed, kNotWorkingAhead, kTooLarge, kNoRoom };
    // A run plan's body (see RunPlan) from the client `clientKey`; its buffer is kept, not
    // copied, and `bodyHold` keeps its bytes in the service's budget while it is held.
    PlanOutcome TakePlan(std::string body, std::string clientKey, ByteBudget::Hold bodyHold = {});
    // Run plans held now.
    std::size_t PlanCount();
    AheadPlanner::Backlog Backlog() { return m_planner.CurrentBacklog(); }
    // The turns and back-offs of every identity of the current settings at every engine, in
    // that order (zero where none was counted), then any other server's counted; with
    // `backOffLeft` each asks the book how long its back-off runs, so one another replica
    // began shows too.
    std::vector<CountedPaceBook::Line> PaceLines(bool backOffLeft);
    // The egress identities of the current settings, with their health.
    std::vector<EgressPool::State> Identities();
    // The engines' search URLs of the current settings, and the interval of their pace.
    std::vector<std::string> EngineServers();
    std::chrono::milliseconds EngineInterval();

    // Rebuilds the sources with new settings; lookups under way finish with the old ones.
    // Cached figures of the sources that keys and lists feed are dropped. (Working ahead
    // keeps the settings the desk was built with.)
    void Reconfigure(ServiceSettings settings);

    // Ends every fetch, exchange and wait for an engine's turn in progress, and every one
    // after (they answer -1), so that the serving threads can be joined at once.
    void Stop();

  private:
    // The settings and the sources built over them, replaced together.
    struct Setup {
        Setup(ServiceSettings s, bool refusePrivate, const std::atomic<bool>& stopping,
              PaceBook& book);
        FigureSource* SourceOf(std::string_view kind) const;
        // The kinds one lookup of `source` for `kind` answers.
        std::vector<std::string> WorkKinds(const std::string& kind,
                                           const FigureSource& source) const;

        ServiceSettings settings;
        EgressPool egress;
        FigureRoutes routes;
        std::map<const FigureSource*, std::vector<std::string>> kindsOf;
    };

    std::shared_ptr<Setup> CurrentSetup();
    void Remember(std::string_view kind, const std::string& hostPort, const std::string& figure,
                  const std::optional<FigureOrigin>& origin);
    SourceAnswer Look(FigureSource& source, const std::string& kind, const SiteAddress& site,
                      const std::vector<std::string>& workKinds);
    void Prepare(const std::string& kind, const SiteAddress& site);
    // Every figure of one piece of work from the cache, `kind`'s as the figure; none when any
    // is missing.
    std::optional<SourceAnswer> CachedWork(const std::string& kind, const std::string& hostPort,
                                           const std::vector<std::string>& workKinds);

    ServiceSettings m_settings;  // as built: working ahead follows these
    bool m_refusePrivateTargets;
    std::shared_ptr<PaceBook> m_paceBook;
    CountedPaceBook m_countedPaces;  // over m_paceBook: what the sources book goes through it
    std::atomic<bool> m_stopping = false;
    AnswerCache m_cache;
    AnswerStore& m_answers;          // m_cache unless shared
    LookupSharing* m_sharedLookups;  // null: only this desk's board
    SharedWorkAhead* m_sharedAhead;  // null: plans are worked by m_planner alone
    std::mutex m_setupMutex;
    std::shared_ptr<Setup> m_setup;
    LookupBoard m_board;
    AheadPlanner m_planner;  // last: its workers use everything above
};
