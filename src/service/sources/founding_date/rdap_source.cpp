/*
 * Asks a registry's RDAP server for a domain's registration date, spreading requests over the
 * egress pool's identities. Lookup takes the first https base URL the bootstrap gives (http too
 * when the list came from loopback). It then reserves the earliest slot among the identities not
 * yet tried, sleeps until that slot and calls Ask. Ask holds that identity's Turn at that server
 * for the whole request, spaces request starts, fetches, and maps the reply to an RdapAnswer plus
 * a Next that tells Lookup whether to go on. Stop wakes every Sleep, and lookups waiting there end
 * without an answer.
 */
#include "service/sources/founding_date/rdap_source.h"

#include "service/desk/memory_pace_book.h"
#include "service/desk/source_fetch.h"
#include "service/egress/egress_pool.h"
#include "service/egress/egress_route_of.h"
#include "service/egress/egress_spread.h"
#include "service/sources/site_page/page_links.h"

namespace {

// Bytes of a reply the fetch will take (1 MiB), set as options.cap in Ask.
constexpr std::size_t kReplyCap = 1024 * 1024;

// False when text is shorter than prefix, since compare then sees a shorter substring.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Without the desk's pool, the source builds its own book and an EgressPool from no entries.
// Members start in declaration order, so m_ownBook exists before m_ownPool takes it, and both
// exist before m_pool binds.
RdapSource::RdapSource(SourceContext context)
    : m_context(context),
      m_bootstrap(context),
      m_ownBook(context.egress ? nullptr : std::make_unique<MemoryPaceBook>()),
      m_ownPool(context.egress ? nullptr
                               : std::make_unique<EgressPool>(std::vector<EgressEntry>{},
                                                              *m_ownBook, EgressPool::Health{})),
      m_pool(context.egress ? *context.egress : *m_ownPool) {
    // One session per pool index, so m_sessions[identity] follows the pool's numbering; the pool's
    // size is read once, here.
    for (std::size_t i = 0; i < m_pool.Size(); ++i) {
        m_sessions.push_back(std::make_unique<WebSession>(WebSession::Cookies::kNone));
    }
}

RdapSource::~RdapSource() = default;

void RdapSource::Stop() {
    {
        // Set under the mutex so that a Sleep between its predicate check and its wait cannot miss
        // the change.
        std::lock_guard lock(m_stopMutex);
        m_stopped = true;
    }
    m_stopChanged.notify_all();
}

// True when the wait ran its course; false once Stop has been called, at once if it already was.
bool RdapSource::Sleep(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_stopMutex);
    // No wait at all for a free turn: a wait of zero still enters the kernel, and under load
    // can lose the processor for longer than the request takes.
    if (wait.count() <= 0) return !m_stopped;
    return !m_stopChanged.wait_for(lock, wait, [this] { return m_stopped; });
}

// Turns for a base are made on first use, one per pool index, and never removed. A Turn holds a
// mutex and cannot move, hence unique_ptr, and the returned reference stays valid after
// m_turnsMutex is released.
RdapSource::Turn& RdapSource::TurnAt(const std::string& base, std::size_t identity) {
    std::lock_guard lock(m_turnsMutex);
    std::vector<std::unique_ptr<Turn>>& turns = m_turns[base];
    if (turns.empty()) {
        for (std::size_t i = 0; i < m_pool.Size(); ++i) turns.push_back(std::make_unique<Turn>());
    }
    return *turns[identity];
}

RdapAnswer RdapSource::Lookup(const std::string& domain) {
    // https only, but for a list served from loopback (tests).
    std::string base;
    for (const std::string& url : m_bootstrap.BaseUrls(domain)) {
        if (StartsWith(url, "https://") ||
            (m_bootstrap.FromLoopback() && StartsWith(url, "http://"))) {
            base = url;
            break;
        }
    }
    // The default answer, kNoAnswer, when the bootstrap gives no usable URL.
    if (base.empty()) return {};
    const std::string url = base + (base.back() == '/' ? "" : "/") + "domain/" + domain;

    // A fetch that refuses non-public targets ignores proxies: booking one would pace an
    // identity the request does not go out through.
    const auto ways =
        m_context.refusePrivateTargets ? EgressSpread::Ways::kNoProxy : EgressSpread::Ways::kAny;
    PaceBook& book = m_pool.Book();
    // Each identity is tried at most once per lookup, so there are at most Size attempts.
    std::vector<bool> tried(m_pool.Size(), false);
    int failures = 0;
    for (std::size_t attempt = 0; attempt < m_pool.Size(); ++attempt) {
        std::vector<std::size_t> candidates;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < m_pool.Size(); ++i) {
            if (tried[i] || !m_pool.Usable(i) || !EgressSpread::Fits(m_pool.Entry(i), ways)) {
                continue;
            }
            candidates.push_back(i);
            names.push_back(m_pool.Name(i));
        }
        // The book picks, among `names`, the identity whose slot at this server comes first;
        // slot->identity indexes `names`, hence the mapping back through `candidates`.
        const auto slot = book.ReserveFirst(names, base, m_context.settings.rdapInterval);
        if (!slot) break;
        const std::size_t identity = candidates[slot->identity];
        tried[identity] = true;
        // Stopped during the wait: no answer.
        if (!Sleep(slot->wait)) return {};
        RdapAnswer answer;
        const Next next = Ask(base, url, identity, answer);
        // kRefused goes on to another identity; a first proxy failure allows one more try, and a
        // second returns the still empty answer.
        if (next == Next::kAnswer || (next == Next::kFailed && ++failures > 1)) return answer;
    }
    return {};
}

RdapSource::Next RdapSource::Ask(const std::string& base, const std::string& url,
                                 std::size_t identity, RdapAnswer& answer) {
    const std::string& name = m_pool.Name(identity);
    const EgressEntry& entry = m_pool.Entry(identity);
    PaceBook& book = m_pool.Book();
    Turn& turn = TurnAt(base, identity);
    // Held through the fetch, so an identity sends one request at a time to a server.
    std::unique_lock hold(turn.mutex);
    // A block found while this lookup waited for the turn.
    if (book.BackOffLeft(name, base).count() > 0) return Next::kRefused;
    // The book spaces the slots; this spaces the requests, whose slots may have run late.
    const auto rest = turn.lastStart + m_context.settings.rdapInterval - Clock::now();
    // Example: interval 1 s, last start 400 ms ago, so sleep 600 ms, rounded up so never short. A
    // Stop during it returns kAnswer with no answer set.
    if (rest > Clock::duration::zero() &&
        !Sleep(std::chrono::ceil<std::chrono::milliseconds>(rest))) {
        return Next::kAnswer;
    }
    // Stamped before the fetch: the interval spaces starts, not ends.
    turn.lastStart = Clock::now();

    WebFetchOptions options = SourceFetchOptions(m_context);
    options.cap = kReplyCap;
    options.timeout = m_context.settings.rdapTimeout;
    // A connect timeout may not outlast the whole request.
    options.connectTimeout = std::min(options.connectTimeout, options.timeout);
    options.maxRedirects = 3;  // registry to registrar
    options.publicTargetsOnly = m_context.refusePrivateTargets;
    options.headers = {"Accept: application/rdap+json, application/json"};
    options.session = m_sessions[identity].get();
    options.egress = &m_pool.Route(identity);
    const WebPage page = FetchWebPage(url, options);

    const bool ok = page.outcome == WebPage::Outcome::kOk;
    // A proxy that failed, or refused our credentials: another identity may get through. (A
    // reply too large is the server's doing.)
    const bool broke =
        page.outcome == WebPage::Outcome::kUnreachable || page.outcome == WebPage::Outcome::kFailed;
    if (entry.kind == EgressKind::kProxy && (broke || ProxyRefused(entry, page.status))) {
        // Marked failed in the pool; Lookup may try once more through another identity.
        m_pool.Failed(identity);
        return Next::kFailed;
    }
    // Any other outcome than kOk ends the lookup without an answer.
    if (!ok) return Next::kAnswer;
    // Refused: this identity backs off at this server, and Lookup tries another.
    if (page.status == 429 || page.status == 403) {
        book.BackOff(name, base, m_context.settings.engineBackoff);
        return Next::kRefused;
    }
    // Server error: the back-off still applies, but no other identity is tried.
    if (page.status >= 500) {
        book.BackOff(name, base, m_context.settings.engineBackoff);
        return Next::kAnswer;
    }
    // The identity got a reply through; direct entries are not reported.
    if (entry.kind != EgressKind::kDirect) m_pool.Worked(identity);
    if (page.status == 404) {
        answer = {RdapAnswer::Kind::kNotRegistered, {}};
        return Next::kAnswer;
    }
    // Other statuses, and a body without a registration date, give no answer.
    if (page.status != 200) return Next::kAnswer;
    const RdapRegistration read = ReadRdapRegistration(page.body);
    if (read.outcome != RdapRegistration::Outcome::kDate) return Next::kAnswer;
    // The server is named by the host of its base URL, even when the reply came after redirects.
    answer = {RdapAnswer::Kind::kDate, read.date, UrlHost(base)};
    return Next::kAnswer;
}
