/*
 * Asks one search engine for a site's count through the egress pool's identities, moving from one
 * identity to the next on a block or a failure. Lookup builds the query URL, asks the pool's pace
 * book for the identity whose turn comes first, sleeps until then and calls Answer. Answer takes
 * that identity's Way lock, checks the back-off and reach again, and keeps the engine interval
 * since that identity's last request. It then fetches with the identity's own cookies and route,
 * and records pacing, reach and blocks before reading the page. Without a pool in the context, the
 * source builds its own pool from no entries on a private pace book. Stop wakes every sleeping
 * lookup.
 */
#include "service/sources/engines/engine_source.h"

#include <ctime>

#include "protocol/figure_kinds.h"
#include "protocol/percent_encoding.h"
#include "service/desk/memory_pace_book.h"
#include "service/desk/source_fetch.h"
#include "service/egress/egress_pool.h"
#include "service/egress/egress_route_of.h"
#include "service/shared/site_address.h"
#include "service/sources/engines/engine_reply.h"
#include "service/sources/site_page/page_charset.h"
#include "service/sources/site_page/page_links.h"

struct EngineSource::Way {
    explicit Way(const ServiceSettings& settings)
        : reach(settings.unreachablePause, settings.unreachablePauseLongest) {}
    std::mutex turn;  // held for the request: one at a time per identity
    // The zero time point lets an identity's first request go without waiting.
    Clock::time_point lastEnd{};
    ReachBackoff reach;
    WebSession session;  // cookies of this identity only
};

// m_ownBook is declared before m_ownPool and m_pool, so the book exists when the own pool takes a
// reference to it.
EngineSource::EngineSource(SourceContext context, std::string searchUrl)
    : m_context(context),
      m_searchUrl(std::move(searchUrl)),
      m_ownBook(context.egress ? nullptr : std::make_unique<MemoryPaceBook>()),
      m_ownPool(context.egress ? nullptr
                               : std::make_unique<EgressPool>(std::vector<EgressEntry>{},
                                                              *m_ownBook, EgressPool::Health{})),
      m_pool(context.egress ? *context.egress : *m_ownPool) {
    // m_ways is sized to the pool once here; every loop below indexes it up to m_pool.Size().
    for (std::size_t i = 0; i < m_pool.Size(); ++i) {
        m_ways.push_back(std::make_unique<Way>(context.settings));
    }
}

EngineSource::~EngineSource() = default;

// The flag is set under the mutex before the notify, so a lookup between its predicate check and
// its wait cannot miss it.
void EngineSource::Stop() {
    {
        std::lock_guard lock(m_stopMutex);
        m_stopped = true;
    }
    m_stopChanged.notify_all();
}

bool EngineSource::PacesItself() const {
    return m_pool.Size() == 1;
}

std::size_t EngineSource::PacedWays() const {
    return m_pool.Size();
}

bool EngineSource::Sleep(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_stopMutex);
    // wait_for with a predicate returns the predicate's value, so this is false on a stop and true
    // when the full wait passed; a zero wait still checks the flag.
    return !m_stopChanged.wait_for(lock, wait, [this] { return m_stopped; });
}

SourceAnswer EngineSource::Lookup(std::string_view kind, const SiteAddress& site) {
    std::string url = m_searchUrl + PercentEncode(site.host);
    if (kind == KindWord(Figure::kBaiduDayIndex)) {
        // The day figure adds a gpc filter for the 86400 seconds up to now in Unix seconds,
        // percent-encoded as one value.
        const long now = static_cast<long>(std::time(nullptr));
        url += "&gpc=" + PercentEncode("stf=" + std::to_string(now - 86400) + "," +
                                       std::to_string(now) + "|stftype=1");
    }
    PaceBook& book = m_pool.Book();
    std::vector<bool> tried(m_pool.Size(), false);
    // Each chosen identity is marked tried, so there is at most one attempt per identity, and a
    // block or a failure moves on to an untried one.
    for (std::size_t attempt = 0; attempt < m_pool.Size(); ++attempt) {
        // Identities left alone neither wait for a turn nor send.
        std::vector<std::size_t> candidates;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < m_pool.Size(); ++i) {
            if (tried[i] || !m_pool.Usable(i) || !m_ways[i]->reach.MayTry()) continue;
            candidates.push_back(i);
            names.push_back(m_pool.Name(i));
        }
        const auto slot = book.ReserveFirst(names, m_searchUrl, m_context.settings.engineInterval);
        if (!slot) break;
        // slot->identity indexes the candidate list, not the pool; candidates maps it back to the
        // pool index.
        const std::size_t identity = candidates[slot->identity];
        tried[identity] = true;
        // Stopped during the wait: no figure, and no failure reason.
        if (!Sleep(slot->wait)) return NoFigure();
        bool tryAnother = false;
        SourceAnswer answer = Answer(url, tryAnother, identity);
        if (!tryAnother) return answer;
    }
    {
        // A stop is answered as a plain no-figure, not as blocked or unreachable.
        std::lock_guard lock(m_stopMutex);
        if (m_stopped) return NoFigure();
    }
    // Every identity is left alone here: blocked when any is in a back-off, else unreachable.
    for (std::size_t i = 0; i < m_pool.Size(); ++i) {
        // Every identity is checked here, usable or not.
        if (book.BackOffLeft(m_pool.Name(i), m_searchUrl).count() > 0) {
            return NoFigure(FailureReason::kBlocked);
        }
    }
    return NoFigure(FailureReason::kUnreachable);
}

SourceAnswer EngineSource::Answer(const std::string& url, bool& tryAnother, std::size_t identity) {
    Way& way = *m_ways[identity];
    const std::string& name = m_pool.Name(identity);
    const EgressEntry& entry = m_pool.Entry(identity);
    PaceBook& book = m_pool.Book();
    // Held until Answer returns, across the fetch and the recording of its outcome.
    std::unique_lock turn(way.turn);
    // What happened while this lookup waited: a block, a failure, a request still running.
    if (!way.reach.MayTry() || book.BackOffLeft(name, m_searchUrl).count() > 0) {
        tryAnother = true;
        return NoFigure();
    }
    // What is left of the engine interval since this identity's last request: with a 5 s interval
    // and the last request ended 2 s ago, 3 s are slept, rounded up to whole milliseconds.
    const auto rest = way.lastEnd + m_context.settings.engineInterval - Clock::now();
    if (rest > Clock::duration::zero() &&
        !Sleep(std::chrono::ceil<std::chrono::milliseconds>(rest))) {
        return NoFigure();
    }
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.session = &way.session;
    options.egress = &m_pool.Route(identity);
    const WebPage page = FetchWebPage(url, options);
    way.lastEnd = Clock::now();
    // Pacing is recorded for every fetch that returns, whatever its outcome.
    book.Finished(name, m_searchUrl, m_context.settings.engineInterval);
    // The turn is held until the outcome is recorded: the next request through this identity
    // must see a block or a failure this one found.

    const bool proxyFailed =
        ProxyRefused(entry, page.status) || ProxyCouldNotReach(entry, page.status) ||
        (entry.kind == EgressKind::kProxy && page.outcome != WebPage::Outcome::kOk);
    // An unreachable engine or a failing proxy counts against this identity's reach back-off; only
    // non-direct entries are reported to the pool as failed, and the lookup moves on to another
    // identity.
    if (page.outcome == WebPage::Outcome::kUnreachable || proxyFailed) {
        way.reach.Unreachable();
        if (entry.kind != EgressKind::kDirect) m_pool.Failed(identity);
        tryAnother = true;
        return NoFigure(FailureReason::kUnreachable);
    }
    // Other failed outcomes give no figure without trying another identity.
    if (page.outcome != WebPage::Outcome::kOk) return NoFigure();
    way.reach.Reached();
    m_pool.Worked(identity);
    const EngineReading reading =
        ReadEnginePage(PageToUtf8(page.body, page.contentType), page.finalUrl, page.status);
    if (reading.kind == EngineReading::Kind::kBlocked) {
        // A verification page puts only this identity into back-off at this search URL; the others
        // may still be asked.
        book.BackOff(name, m_searchUrl, m_context.settings.engineBackoff);
        tryAnother = true;
        return NoFigure(FailureReason::kBlocked);
    }
    if (reading.kind != EngineReading::Kind::kCount) return NoFigure();
    // An engine's own page calls its count an estimate.
    return {std::to_string(reading.count),
            {},
            std::nullopt,
            FigureOrigin{OriginKind::kEnginePage, UrlHost(m_searchUrl), true}};
}
