// The identity check against a fake engine, through real proxies started on loopback.
#include "service/egress/egress_check.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "service/service_settings.h"
#include "support/fake_engine.h"
#include "support/local_proxy.h"

namespace {

using namespace std::chrono_literals;
using Verdict = EgressCheckResult::Verdict;

// Parses one line of the egress list and expects exactly one entry. When parsing yields none, it
// returns a default entry, so the expectation reports the failure instead of the test reading an
// empty vector.
EgressEntry Entry(const std::string& text) {
    const EgressList list = ParseEgressList(text);
    EXPECT_EQ(list.entries.size(), 1u) << text;
    return list.entries.empty() ? EgressEntry{} : list.entries[0];
}

TEST(EgressCheck, ReportsEachIdentityWhatEachEngineAnswered) {
    FakeEngine engine(0ms);
    engine.AlwaysVerify("127.0.0.47");
    LocalProxy http(LocalProxy::Kind::kTinyproxy, "127.0.0.42", "127.0.0.43");
    LocalProxy socks(LocalProxy::Kind::kMicrosocks, "127.0.0.44", "127.0.0.45");
    // This proxy demands the user name and password given here, which the two cases on it get
    // right and wrong.
    LocalProxy locked(LocalProxy::Kind::kTinyproxy, "127.0.0.48", "127.0.0.49", "user", "s3cret");
    ASSERT_TRUE(http.Ready() && socks.Ready() && locked.Ready());
    // Drops the first seven characters, the scheme prefix of the URL, so the cases can put their
    // own credentials in front of the host and port.
    const std::string lockedHost = locked.Url().substr(7);
    // A port that is free on that address has nothing listening on it, which yields the no-answer
    // verdict.
    const std::string dead = "socks5://127.0.0.46:" + std::to_string(FreePortOn("127.0.0.46"));

    struct Case {
        std::string entry;
        bool reachable;
        Verdict verdict;
        const char* seenFrom;  // the address the engine saw, null when none
    };
    const std::vector<Case> cases = {
        {"direct", true, Verdict::kNormal, "127.0.0.1"},
        {"bind:127.0.0.41", true, Verdict::kNormal, "127.0.0.41"},
        {http.Url(), true, Verdict::kNormal, "127.0.0.43"},
        {socks.Url(), true, Verdict::kNormal, "127.0.0.45"},
        {"http://user:s3cret@" + lockedHost, true, Verdict::kNormal, "127.0.0.49"},
        {"http://user:wrong@" + lockedHost, false, Verdict::kProxyRefused, nullptr},
        {dead, false, Verdict::kNoAnswer, nullptr},
        {"bind:127.0.0.47", true, Verdict::kVerification, "127.0.0.47"},
    };
    // The identities are in case order, so result.index can be matched back to its case.
    std::vector<EgressEntry> identities;
    for (const Case& c : cases) identities.push_back(Entry(c.entry));

    const std::vector<EngineProbe> probes = {{"fake", engine.SearchUrl() + "x.com"}};
    const auto caller = std::this_thread::get_id();
    std::map<std::size_t, EgressCheckResult> results;
    std::atomic<bool> cancel = false;
    // Three identities are checked at once, yet the callback must run on the calling thread. Each
    // index may be reported only once, which emplace's second member checks.
    CheckEgress(identities, probes, {.timeout = 5s, .parallel = 3}, cancel,
                [&](const EgressCheckResult& result) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    EXPECT_TRUE(results.emplace(result.index, result).second);
                });
    ASSERT_EQ(results.size(), cases.size());
    const auto seen = engine.BySource();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].entry);
        const EgressCheckResult& result = results[i];
        EXPECT_EQ(result.identity, identities[i].DisplayName());
        // The password must never appear in the name shown for an identity.
        EXPECT_EQ(result.identity.find("s3cret"), std::string::npos);
        EXPECT_EQ(result.reachable, cases[i].reachable);
        // Latency is missing only when nothing answered; the proxy that refused the password still
        // connected.
        EXPECT_EQ(result.connectLatency.has_value(), cases[i].verdict != Verdict::kNoAnswer);
        ASSERT_EQ(result.engines.size(), 1u);
        EXPECT_EQ(result.engines[0].engine, "fake");
        EXPECT_EQ(result.engines[0].verdict, cases[i].verdict);
        if (cases[i].seenFrom != nullptr) {
            EXPECT_TRUE(seen.contains(cases[i].seenFrom));
        }
    }
    // Six of the eight identities reached the engine, since the refused proxy and the dead port
    // did not. Each made one request, either a page or a verification.
    EXPECT_EQ(engine.Total().pages + engine.Total().verifications, 6u);
}

TEST(EgressCheck, ACancelledCheckReportsNothingMore) {
    FakeEngine engine(0ms);
    // Twenty default entries, checked one at a time.
    const std::vector<EgressEntry> identities(20, EgressEntry{});
    std::atomic<bool> cancel = false;
    std::size_t reports = 0;
    CheckEgress(identities, {{"fake", engine.SearchUrl() + "x.com"}},
                EgressCheckOptions{.timeout = 5s, .parallel = 1}, cancel,
                [&](const EgressCheckResult&) {
                    // Cancelling inside the second report must stop all later reports.
                    if (++reports == 2) cancel = true;
                });
    EXPECT_EQ(reports, 2u);
    // The check stopped before every identity had asked the engine for a page.
    EXPECT_LT(engine.Total().pages, 20u);
}

TEST(EgressCheck, ProbesAskEachEngineForItsOwnHost) {
    ServiceSettings settings;
    // Default settings give three probes. Each probe's URL is the engine's search URL followed by
    // that engine's own host.
    const std::vector<EngineProbe> probes = EngineProbes(settings);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].url, settings.baiduUrl + "www.baidu.com");
    EXPECT_EQ(probes[2].url, settings.so360Url + "www.so.com");
}

}  // namespace
