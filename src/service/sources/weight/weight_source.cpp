/*
 * Asks the weight API for one engine, gathering concurrent lookups into shared batches. The first
 * lookup that finds no open batch becomes its leader. The leader waits up to aizhanBatchWindow, or
 * until the batch reaches fifty domains or Stop is called, then closes the batch and sends one
 * request outside the lock. It stores the reply and wakes the followers, which wait for done and
 * then read their own host from the shared reply. m_mutex guards m_open, m_quietUntil, m_stopped
 * and the batch state, and m_changed is notified when a batch closes or finishes and on Stop.
 * Rate-limit answers set m_quietUntil, and m_reach tracks failed connections.
 */
#include "service/sources/weight/weight_source.h"

#include <algorithm>
#include <vector>

#include "protocol/percent_encoding.h"
#include "service/desk/source_fetch.h"
#include "service/shared/site_address.h"
#include "service/sources/site_page/page_links.h"

namespace {

// A batch closes as soon as it reaches this many domains.
constexpr std::size_t kMaxDomainsPerRequest = 50;
constexpr std::chrono::seconds kRateLimitPause{60};
constexpr std::size_t kApiCap = 1024 * 1024;

}  // namespace

// closed means no more lookups may join the batch. done means reply and unreachable are final and
// followers may read them.
struct WeightSource::Batch {
    std::vector<std::string> domains;
    bool closed = false;
    bool done = false;
    bool unreachable = false;
    AizhanReply reply;
};

WeightSource::WeightSource(SourceContext context, std::string engine)
    : m_context(context),
      m_engine(std::move(engine)),
      m_reach(context.settings.unreachablePause, context.settings.unreachablePauseLongest),
      m_spread(context.egress, context.settings.egressAll) {}

void WeightSource::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

AizhanReply WeightSource::Request(const Batch& batch, bool& unreachable) {
    const ServiceSettings& settings = m_context.settings;
    std::string domains;
    for (const std::string& domain : batch.domains) {
        // "%7C" is the percent-encoded '|' that separates domains, as in "a.com%7Cb.org".
        if (!domains.empty()) domains += "%7C";
        domains += PercentEncode(domain);
    }
    const std::string url = settings.aizhanUrl + "/" + m_engine + "/siteinfos/" +
                            PercentEncode(settings.aizhanKey) + "?domains=" + domains;
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.cap = kApiCap;
    options.maxRedirects = 0;  // the key is in the path: it must not follow a redirect
    options.headers = {"Accept: application/json"};
    options.egress = m_spread.Next(EgressSpread::ForKeyTo(settings.aizhanUrl)).route;
    const WebPage page = FetchWebPage(url, options);
    AizhanReply reply;
    // An unreachable API counts toward m_reach's backoff. Any fetch outcome other than OK returns
    // the default kBroken reply.
    unreachable = page.outcome == WebPage::Outcome::kUnreachable;
    if (unreachable) m_reach.Unreachable();
    if (page.outcome != WebPage::Outcome::kOk) return reply;
    m_reach.Reached();
    // HTTP 429 is treated the same as the API's own rate-limit code.
    if (page.status == 429) {
        reply.kind = AizhanReply::Kind::kRateLimited;
        return reply;
    }
    // Statuses other than 200 and 429 read as kBroken.
    return page.status == 200 ? ReadAizhanReply(page.body) : reply;
}

SourceAnswer WeightSource::Lookup(std::string_view /*kind*/, const SiteAddress& site) {
    const ServiceSettings& settings = m_context.settings;
    if (settings.aizhanKey.empty()) return {kNotConfigured, {}};
    // A numeric site is answered kNotAHost without any request.
    if (site.numeric) return NoFigure(FailureReason::kNotAHost);
    if (!KeySafeUrl(settings.aizhanUrl)) return NoFigure();
    // While m_reach is backing off, lookups fail at once instead of joining a batch.
    if (!m_reach.MayTry()) return NoFigure(FailureReason::kUnreachable);
    std::unique_lock lock(m_mutex);
    if (m_stopped) return NoFigure();
    if (std::chrono::steady_clock::now() < m_quietUntil) {
        return NoFigure(FailureReason::kKeyRefused);  // rate-limited a moment ago
    }
    // The lookup that finds no open batch creates it and leads it; later lookups join it and
    // follow.
    const bool leader = m_open == nullptr;
    if (leader) m_open = std::make_shared<Batch>();
    const std::shared_ptr<Batch> batch = m_open;
    // A host asked for twice in one batch is sent once, and both lookups read the same entry.
    if (std::find(batch->domains.begin(), batch->domains.end(), site.host) ==
        batch->domains.end()) {
        batch->domains.push_back(site.host);
    }
    // Reaching the limit closes and detaches the batch, so the next lookup starts a new one, and
    // the notify wakes the leader early.
    if (batch->domains.size() >= kMaxDomainsPerRequest) {
        batch->closed = true;
        m_open.reset();
        m_changed.notify_all();
    }
    if (leader) {
        // wait_for releases the mutex, so followers can join while the window is open.
        m_changed.wait_for(lock, settings.aizhanBatchWindow,
                           [&] { return batch->closed || m_stopped; });
        // After a timeout the leader closes the batch itself. If the batch was closed by size,
        // m_open may already hold a newer batch and is left alone.
        if (!batch->closed) {
            batch->closed = true;
            m_open.reset();
        }
        // A stop, or a rate limit that began during the window, skips the request, and the default
        // reply reads as kBroken.
        const bool send = !m_stopped && std::chrono::steady_clock::now() >= m_quietUntil;
        // The request runs unlocked, so other lookups can open new batches in the meantime.
        lock.unlock();
        bool unreachable = false;
        AizhanReply reply = send ? Request(*batch, unreachable) : AizhanReply{};
        lock.lock();
        // A rate-limit answer, either code 100008 or HTTP 429, quiets the whole source for
        // kRateLimitPause.
        if (reply.kind == AizhanReply::Kind::kRateLimited) {
            m_quietUntil = std::chrono::steady_clock::now() + kRateLimitPause;
        }
        batch->unreachable = unreachable;
        batch->reply = std::move(reply);
        // done is set under the lock after the results, so followers woken by notify_all see the
        // complete reply.
        batch->done = true;
        m_changed.notify_all();
    } else {
        m_changed.wait(lock, [&] { return batch->done; });
    }
    const auto weight = batch->reply.weights.find(site.host);
    // Unreachable is checked first, so it takes precedence over the reply's kind.
    if (batch->unreachable) return NoFigure(FailureReason::kUnreachable);
    // Rate-limited and refused replies both count as a key refusal.
    switch (batch->reply.kind) {
        case AizhanReply::Kind::kRateLimited:
        case AizhanReply::Kind::kRefused:
            return NoFigure(FailureReason::kKeyRefused);
        case AizhanReply::Kind::kBroken:
            return NoFigure();
        case AizhanReply::Kind::kFigures:
            break;
    }
    // A domain that is missing from the weights, including one listed as failed, gets a bare
    // NoFigure.
    if (weight == batch->reply.weights.end()) return NoFigure();
    // The origin names the provider by the host of aizhanUrl.
    return {std::to_string(weight->second),
            {},
            std::nullopt,
            FigureOrigin{OriginKind::kProvider, UrlHost(settings.aizhanUrl)}};
}
