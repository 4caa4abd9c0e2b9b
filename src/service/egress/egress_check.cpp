/*
 * Checks egress identities against the search engines. EngineProbes builds one URL per engine,
 * CheckOne fetches each URL through one identity's route and reads a verdict, and CheckEgress runs
 * CheckOne on workers that take identities through a shared index. Results pass through a
 * mutex-guarded deque to the calling thread, which reports them in the order the checks end. The
 * cancel flag is read by the workers and the reporting loop, and is passed to the fetches.
 */
#include "service/egress/egress_check.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/net/web_fetch.h"
#include "protocol/percent_encoding.h"
#include "service/egress/egress_route_of.h"
#include "service/service_settings.h"
#include "service/sources/engines/engine_reply.h"
#include "service/sources/site_page/page_charset.h"

namespace {

using Verdict = EgressCheckResult::Verdict;

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// The host of a URL ("https://www.so.com/s?q=" gives "www.so.com"), bounded.
std::string HostOf(const std::string& url) {
    // Without a scheme the host starts at the first character; it ends at a port, path, query or
    // fragment, and at most 253 characters are kept.
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const std::size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, std::min<std::size_t>(end, start + 253) - start);
}

EgressCheckResult CheckOne(std::size_t index, const EgressEntry& entry,
                           const std::vector<EngineProbe>& probes,
                           const EgressCheckOptions& options, const std::atomic<bool>& cancel) {
    EgressCheckResult result;
    result.index = index;
    result.identity = entry.DisplayName();
    const EgressRoute route = RouteOf(entry);
    WebFetchOptions fetch;
    fetch.egress = &route;
    fetch.cancel = &cancel;
    fetch.timeout = options.timeout;
    fetch.connectTimeout = options.timeout;
    fetch.userAgent = kUserAgent;
    fetch.headers = {"Accept: text/html,application/xhtml+xml,*/*;q=0.8",
                     "Accept-Language: zh-CN,zh;q=0.9,en;q=0.6"};
    // A cancel stops before the next engine, so engines may then hold fewer entries than there are
    // probes.
    for (const EngineProbe& probe : probes) {
        if (cancel) break;
        EgressCheckResult::EngineResult engine{probe.engine, Verdict::kNoAnswer, 0};
        const WebPage page = FetchWebPage(probe.url, fetch);
        engine.status = page.status;
        // The shortest connect time over the engines is kept, rounded up to whole milliseconds:
        // 12.3 ms gives 13 ms.
        if (page.connectTime.count() > 0) {
            const auto latency = std::chrono::ceil<std::chrono::milliseconds>(page.connectTime);
            if (!result.connectLatency || latency < *result.connectLatency) {
                result.connectLatency = latency;
            }
        }
        // A proxy refusal is judged before the page outcome; a reply that matches neither branch,
        // such as a failed fetch or a proxy's 502, stays kNoAnswer with its status kept.
        if (ProxyRefused(entry, page.status)) {
            engine.verdict = Verdict::kProxyRefused;
        } else if (page.outcome == WebPage::Outcome::kOk &&
                   !ProxyCouldNotReach(entry, page.status)) {
            result.reachable = true;
            const EngineReading reading =
                ReadEnginePage(PageToUtf8(page.body, page.contentType), page.finalUrl, page.status);
            engine.verdict = reading.kind == EngineReading::Kind::kCount ? Verdict::kNormal
                             : reading.kind == EngineReading::Kind::kBlocked
                                 ? Verdict::kVerification
                                 : Verdict::kUnexpected;
        }
        result.engines.push_back(std::move(engine));
    }
    return result;
}

}  // namespace

std::vector<EngineProbe> EngineProbes(const ServiceSettings& settings) {
    std::vector<EngineProbe> probes;
    for (const auto& [engine, url] :
         {std::pair{"baidu", &settings.baiduUrl}, std::pair{"sogou", &settings.sogouUrl},
          std::pair{"360", &settings.so360Url}}) {
        probes.push_back({engine, *url + PercentEncode(HostOf(*url))});
    }
    return probes;
}

void CheckEgress(const std::vector<EgressEntry>& identities, const std::vector<EngineProbe>& probes,
                 const EgressCheckOptions& options, const std::atomic<bool>& cancel,
                 const std::function<void(const EgressCheckResult&)>& report) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t reported = 0;
    // Finished results wait here until the calling thread reports them; next counts the identities
    // handed out and reported counts those reported.
    std::deque<EgressCheckResult> done;
    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                // An empty list or a cancel ends the worker before it takes an index.
                if (next == identities.size() || cancel) return;
                index = next++;
            }
            EgressCheckResult result = CheckOne(index, identities[index], probes, options, cancel);
            {
                std::lock_guard lock(mutex);
                done.push_back(std::move(result));
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    // A parallel of 0 still gives one worker, and there are never more workers than identities:
    // parallel 8 over 3 identities starts 3, and an empty list starts none and returns at once.
    const std::size_t count =
        std::min(std::max<std::size_t>(options.parallel, 1), identities.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);

    std::unique_lock lock(mutex);
    while (reported < identities.size() && !cancel) {
        // Woken by each result; a cancel is seen within the poll below.
        changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return !done.empty(); });
        while (!done.empty() && !cancel) {
            const EgressCheckResult result = std::move(done.front());
            done.pop_front();
            // report runs unlocked, so workers can keep pushing results while it is slow.
            lock.unlock();
            report(result);
            ++reported;
            lock.lock();
        }
    }
    // Released before joining, because a worker finishing a check needs the mutex to push its
    // result.
    lock.unlock();
    workers.clear();  // joins; fetches end soon after a cancel
}
