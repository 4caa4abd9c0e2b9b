// Engine lookups spread over egress identities: local source addresses and real proxies
// started on loopback, against a fake engine that shows its verification page to any source
// address asking more often than it tolerates.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "service/service_fixture.h"
#include "settings/egress_setting.h"
#include "support/fake_engine.h"
#include "support/local_proxy.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::vector<EgressEntry> Identities(const std::vector<std::string>& texts) {
    std::vector<EgressEntry> entries;
    for (const std::string& text : texts) {
        const EgressList list = ParseEgressList(text);
        EXPECT_EQ(list.entries.size(), 1u) << text;
        entries.insert(entries.end(), list.entries.begin(), list.entries.end());
    }
    return entries;
}

// Asks `count` hosts at once, all of one kind; the answers in host order.
std::vector<ReasonedAnswer> AskMany(const LookupService& service, const std::string& kind,
                                    int count, const std::string& prefix = "host") {
    std::vector<std::future<ReasonedAnswer>> futures;
    for (int i = 0; i < count; ++i) {
        futures.push_back(std::async(std::launch::async, [&service, kind, prefix, i] {
            return AskWithReason(service, kind, prefix + std::to_string(i) + ".com");
        }));
    }
    std::vector<ReasonedAnswer> answers;
    for (auto& future : futures) answers.push_back(future.get());
    return answers;
}

class EgressTest : public ::testing::Test {
  protected:
    EgressTest() : m_settings(LoopbackSettings()) {}
    ServiceSettings m_settings;
};

// Every identity keeps the interval the engine tolerates, so none is ever shown the
// verification page, and the work is shared by all of them.
TEST_F(EgressTest, IdentitiesAtATolerablePaceAreNeverBlocked) {
    FakeEngine engine(150ms);
    LocalProxy http(LocalProxy::Kind::kTinyproxy, "127.0.0.52", "127.0.0.53");
    LocalProxy socks(LocalProxy::Kind::kMicrosocks, "127.0.0.54", "127.0.0.55");
    ASSERT_TRUE(http.Ready() && socks.Ready());
    m_settings.baiduUrl = engine.SearchUrl();
    m_settings.engineInterval = 200ms;
    m_settings.egress = Identities({"direct", "bind:127.0.0.51", http.Url(), socks.Url()});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
    for (const ReasonedAnswer& answer : AskMany(*service, "baidu", 24)) {
        EXPECT_EQ(answer.body, "1234");
    }
    EXPECT_EQ(engine.Total().verifications, 0u);
    EXPECT_EQ(engine.Total().pages, 24u);
    const auto seen = engine.BySource();
    for (const char* source : {"127.0.0.1", "127.0.0.51", "127.0.0.53", "127.0.0.55"}) {
        ASSERT_TRUE(seen.contains(source)) << source;
        EXPECT_GE(seen.at(source).pages, 3u) << source;
    }
}

// One identity blocked by one engine: its lookups go through the others, and the same
// identity still asks the other engine. Only when every identity is blocked does the engine
// answer -1 (blocked) at once.
TEST_F(EgressTest, ABlockedIdentityBacksOffForThatEngineOnly) {
    FakeEngine baidu(0ms);
    FakeEngine sogou(0ms);
    FakeEngine so360(0ms);
    baidu.AlwaysVerify("127.0.0.61");
    so360.AlwaysVerify("127.0.0.61");
    so360.AlwaysVerify("127.0.0.62");
    m_settings.baiduUrl = baidu.SearchUrl();
    m_settings.sogouUrl = sogou.SearchUrl();
    m_settings.so360Url = so360.SearchUrl();
    m_settings.engineBackoff = 600s;
    m_settings.egress = Identities({"bind:127.0.0.61", "bind:127.0.0.62"});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);

    for (const ReasonedAnswer& answer : AskMany(*service, "baidu", 6)) {
        EXPECT_EQ(answer.body, "1234");
    }
    EXPECT_EQ(baidu.BySource()["127.0.0.61"].verifications, 1u);
    EXPECT_EQ(baidu.BySource()["127.0.0.61"].pages, 0u);
    EXPECT_EQ(baidu.BySource()["127.0.0.62"].pages, 6u);

    for (const ReasonedAnswer& answer : AskMany(*service, "sogousl", 6)) {
        EXPECT_EQ(answer.body, "1234");
    }
    EXPECT_GE(sogou.BySource()["127.0.0.61"].pages, 1u);

    const ReasonedAnswer blocked = AskWithReason(*service, "haosousl", "first.com");
    EXPECT_EQ(blocked.body, "-1");
    EXPECT_EQ(blocked.reason, "blocked");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskWithReason(*service, "haosousl", "second.com").reason, "blocked");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(so360.Total().verifications, 2u);
    EXPECT_EQ(so360.Total().pages, 0u);
}

// A proxy that is gone fails its lookups, which are retried through the other identities:
// every cell gets its figure, and the dead proxy is set aside after a few failures.
TEST_F(EgressTest, ADeadProxyIsSetAsideAndItsWorkDoneByTheOthers) {
    FakeEngine engine(0ms);
    LocalProxy http(LocalProxy::Kind::kTinyproxy, "127.0.0.72", "127.0.0.73");
    LocalProxy doomed(LocalProxy::Kind::kMicrosocks, "127.0.0.74", "127.0.0.75");
    ASSERT_TRUE(http.Ready() && doomed.Ready());
    m_settings.baiduUrl = engine.SearchUrl();
    m_settings.engineInterval = 20ms;
    m_settings.unreachablePause = 1ms;  // the proxy is asked again soon: the breaker decides
    m_settings.unreachablePauseLongest = 1ms;
    m_settings.egressPause = 600s;
    m_settings.egress = Identities({doomed.Url(), "bind:127.0.0.71", http.Url()});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
    EXPECT_EQ(AskWithReason(*service, "baidu", "warm.com").body, "1234");
    doomed.Stop();

    for (const ReasonedAnswer& answer : AskMany(*service, "baidu", 30)) {
        EXPECT_EQ(answer.body, "1234");
    }
    EXPECT_EQ(engine.Total().pages, 31u);
    EXPECT_EQ(engine.Total().verifications, 0u);
    // Set aside: later lookups do not try it (a connection to its port would be refused
    // and cost nothing visible, so look at the shares instead).
    const std::size_t before = engine.BySource()["127.0.0.71"].pages;
    for (const ReasonedAnswer& answer : AskMany(*service, "baidu", 10, "later")) {
        EXPECT_EQ(answer.body, "1234");
    }
    EXPECT_GE(engine.BySource()["127.0.0.71"].pages, before + 3);
}

// A proxy that asks for a password: the right one gets through, a wrong one is a failure of
// that identity (never a figure), answered -1 when it is the only one.
TEST_F(EgressTest, AProxyNeedingAPassword) {
    FakeEngine engine(0ms);
    LocalProxy locked(LocalProxy::Kind::kTinyproxy, "127.0.0.82", "127.0.0.83", "user", "s3cret");
    LocalProxy socks(LocalProxy::Kind::kMicrosocks, "127.0.0.84", "127.0.0.85", "user", "p@ss:w");
    ASSERT_TRUE(locked.Ready() && socks.Ready());
    const std::string lockedHost = locked.Url().substr(7);
    const std::string socksHost = socks.Url().substr(9);
    m_settings.baiduUrl = engine.SearchUrl();
    struct Case {
        std::string entry;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"http://user:s3cret@" + lockedHost, "1234"},
        {"socks5h://user:p%40ss%3Aw@" + socksHost, "1234"},
        {"http://user:wrong@" + lockedHost, "-1"},
        {"socks5://user:wrong@" + socksHost, "-1"},
        {"http://" + lockedHost, "-1"},
    };
    int host = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        m_settings.egress = Identities({c.entry});
        auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
        const ReasonedAnswer answer =
            AskWithReason(*service, "baidu", "h" + std::to_string(++host) + ".com");
        EXPECT_EQ(answer.body, c.body);
        if (answer.body == "-1") {
            EXPECT_EQ(answer.reason, "unreachable");
        }
    }
    EXPECT_EQ(engine.BySource()["127.0.0.83"].pages, 1u);
    EXPECT_EQ(engine.BySource()["127.0.0.85"].pages, 1u);
}

// A registry's RDAP server that answers 429 to any source address asking again sooner than
// `tolerance` after its previous request (and always to the addresses told to), else a
// domain with its registration date; it counts both per source address.
class FakeRegistry final {
  public:
    struct Counts {
        std::size_t answers = 0;
        std::size_t refusals = 0;
    };
    explicit FakeRegistry(std::chrono::milliseconds tolerance, std::string refused = {})
        : m_tolerance(tolerance), m_refused(std::move(refused)) {
        m_web.server().Get(R"(/rdap/domain/(.+))", [this](const httplib::Request& request,
                                                          httplib::Response& response) {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(m_mutex);
            const auto last = m_last.find(request.remote_addr);
            const bool refuse = request.remote_addr == m_refused ||
                                (last != m_last.end() && now - last->second < m_tolerance);
            m_last[request.remote_addr] = now;
            Counts& counts = m_counts[request.remote_addr];
            ++(refuse ? counts.refusals : counts.answers);
            if (refuse) {
                response.status = 429;
                return;
            }
            response.set_content(R"({"objectClassName": "domain", "events": [{"eventAction": )"
                                 R"("registration", "eventDate": "2003-04-05T00:00:00Z"}]})",
                                 "application/rdap+json");
        });
        m_web.Start();
    }
    std::string Base() const { return m_web.Url("/rdap/"); }
    std::map<std::string, Counts> BySource() {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    std::size_t Refusals() {
        std::size_t refusals = 0;
        for (const auto& [source, counts] : BySource()) refusals += counts.refusals;
        return refusals;
    }

  private:
    FakeWeb m_web;
    std::chrono::milliseconds m_tolerance;
    std::string m_refused;
    std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> m_last;
    std::map<std::string, Counts> m_counts;
};

// IANA's list on loopback naming one registry for com and another for org.
class FakeBootstrap final {
  public:
    FakeBootstrap(const FakeRegistry& com, const FakeRegistry& org) {
        m_web.server().Get("/dns.json", [&com, &org](const httplib::Request&,
                                                     httplib::Response& response) {
            response.set_content(R"({"version": "1.0", "services": [[["com"], [")" + com.Base() +
                                     R"("]], [["org"], [")" + org.Base() + R"("]]]})",
                                 "application/json");
        });
        m_web.Start();
    }
    std::string Url() const { return m_web.Url("/dns.json"); }

  private:
    FakeWeb m_web;
};

// RDAP servers are asked through every identity at the RDAP interval each, so none is refused
// for asking too fast and the work is shared (WHOIS is not there: a refusal would show as -1).
TEST_F(EgressTest, IdentitiesShareAnRdapServersPace) {
    FakeRegistry registry(150ms);
    FakeBootstrap bootstrap(registry, registry);
    LocalProxy http(LocalProxy::Kind::kTinyproxy, "127.0.0.23", "127.0.0.24");
    ASSERT_TRUE(http.Ready());
    m_settings.rdapBootstrapUrl = bootstrap.Url();
    m_settings.rdapInterval = 200ms;
    m_settings.egress = Identities({"bind:127.0.0.21", "bind:127.0.0.22", http.Url()});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
    for (const ReasonedAnswer& answer : AskMany(*service, "whois", 15, "domain")) {
        EXPECT_EQ(answer.body, "2003-04-05");
    }
    EXPECT_EQ(registry.Refusals(), 0u);
    const auto seen = registry.BySource();
    for (const char* source : {"127.0.0.21", "127.0.0.22", "127.0.0.24"}) {
        ASSERT_TRUE(seen.contains(source)) << source;
        EXPECT_GE(seen.at(source).answers, 3u) << source;
    }
}

// A refusal leaves that identity alone at that RDAP server only: its lookups there go through
// the other identity, and it still asks another registry.
TEST_F(EgressTest, ARefusedIdentityBacksOffForThatRdapServerOnly) {
    FakeRegistry com(0ms, "127.0.0.25");
    FakeRegistry org(0ms);
    FakeBootstrap bootstrap(com, org);
    m_settings.rdapBootstrapUrl = bootstrap.Url();
    m_settings.rdapInterval = 100ms;
    m_settings.engineBackoff = 600s;
    m_settings.egress = Identities({"bind:127.0.0.25", "bind:127.0.0.26"});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
    for (const ReasonedAnswer& answer : AskMany(*service, "whois", 6, "domain")) {
        EXPECT_EQ(answer.body, "2003-04-05");
    }
    EXPECT_EQ(com.BySource()["127.0.0.25"].refusals, 1u);
    EXPECT_EQ(com.BySource()["127.0.0.25"].answers, 0u);
    EXPECT_EQ(com.BySource()["127.0.0.26"].answers, 6u);

    std::vector<std::future<ReasonedAnswer>> futures;
    for (int i = 0; i < 6; ++i) {
        futures.push_back(std::async(std::launch::async, [&service, i] {
            return AskWithReason(*service, "whois", "domain" + std::to_string(i) + ".org");
        }));
    }
    for (auto& future : futures) EXPECT_EQ(future.get().body, "2003-04-05");
    EXPECT_GE(org.BySource()["127.0.0.25"].answers, 2u);
    EXPECT_EQ(org.Refusals(), 0u);
}

// A proxy that is gone costs no founding date: its RDAP lookups go through another identity.
TEST_F(EgressTest, ADeadProxysRdapLookupsGoThroughAnother) {
    FakeRegistry registry(0ms);
    FakeBootstrap bootstrap(registry, registry);
    LocalProxy doomed(LocalProxy::Kind::kMicrosocks, "127.0.0.27", "127.0.0.28");
    ASSERT_TRUE(doomed.Ready());
    m_settings.rdapBootstrapUrl = bootstrap.Url();
    m_settings.rdapInterval = 20ms;
    m_settings.egress = Identities({doomed.Url(), "bind:127.0.0.29"});
    auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
    doomed.Stop();
    for (const ReasonedAnswer& answer : AskMany(*service, "whois", 8, "domain")) {
        EXPECT_EQ(answer.body, "2003-04-05");
    }
    EXPECT_EQ(registry.BySource()["127.0.0.29"].answers, 8u);
}

// With ZARKEL_LOOKUP_EGRESS_ALL site pages, WHOIS and the keyed providers go out through the
// identities in turn, WHOIS and a key over plain http never through a proxy; without it
// (the default) they go out directly.
TEST_F(EgressTest, SitePagesWhoisAndKeysSpreadOnlyWhenAsked) {
    LocalProxy http(LocalProxy::Kind::kTinyproxy, "127.0.0.31", "127.0.0.32");
    ASSERT_TRUE(http.Ready());
    FakeWeb site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>spread</title>", "text/html");
    });
    site.Start();
    FakeWeb provider;
    provider.server().Get("/opr", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status_code": 200, "response": [{"status_code": 200, )"
                             R"("page_rank_integer": 4, "domain": "example.com"}]})",
                             "application/json");
    });
    provider.Start();
    FakeWhois whois([](const std::string& query) -> std::string {
        if (query.find('.') == std::string::npos) return "refer: 127.0.0.1\n";
        return "Domain Name: " + query + "\r\nCreation Date: 2001-02-03T00:00:00Z\r\n";
    });
    m_settings.cacheLifetime = 0s;
    m_settings.whoisPort = whois.port();
    m_settings.openPageRankUrl = provider.Url("/opr");  // plain http: loopback only
    m_settings.openPageRankKey = "key";
    m_settings.egress = Identities({http.Url(), "bind:127.0.0.33"});

    using Sources = std::multiset<std::string>;
    const auto from = [](const std::vector<FakeWeb::Seen>& seen, std::size_t skip) {
        Sources sources;
        for (std::size_t i = skip; i < seen.size(); ++i) sources.insert(seen[i].from);
        return sources;
    };
    const struct {
        bool all;
        Sources site, whois, provider;
    } cases[] = {
        {false,
         {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
         {"127.0.0.1", "127.0.0.1", "127.0.0.1"},  // the root once, then each domain
         {"127.0.0.1", "127.0.0.1"}},
        {true,
         {"127.0.0.32", "127.0.0.32", "127.0.0.33", "127.0.0.33"},
         {"127.0.0.33", "127.0.0.33", "127.0.0.33"},
         {"127.0.0.33", "127.0.0.33"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.all);
        m_settings.egressAll = c.all;
        auto service = LookupService::Start(m_settings, "127.0.0.1", 0);
        const std::size_t sitesBefore = site.RequestCount();
        const std::size_t whoisBefore = whois.Sources().size();
        const std::size_t providerBefore = provider.RequestCount();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(AskWithReason(*service, "title", site.HostPort()).body, "spread");
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(AskWithReason(*service, "whois", "w" + std::to_string(i) + ".cn").body,
                      "2001-02-03");
            EXPECT_EQ(AskWithReason(*service, "pr", "p" + std::to_string(i) + ".com").body, "4");
        }
        EXPECT_EQ(from(site.Requests(), sitesBefore), c.site);
        const std::vector<std::string> whoisSources = whois.Sources();
        EXPECT_EQ(
            Sources(whoisSources.begin() + static_cast<long>(whoisBefore), whoisSources.end()),
            c.whois);
        EXPECT_EQ(from(provider.Requests(), providerBefore), c.provider);
    }
}

// The setting's text: bad lines are refused with their numbers and the rest used; a list
// with nothing good, or none at all, is `direct` alone.
TEST(EgressSettings, ReadsTheListOrItsFile) {
    const auto from = [](const char* list, const char* file) {
        return ServiceSettingsFrom([&](const char* name) -> const char* {
            if (std::string_view(name) == "ZARKEL_LOOKUP_EGRESS") return list;
            if (std::string_view(name) == "ZARKEL_LOOKUP_EGRESS_FILE") return file;
            return nullptr;
        });
    };
    const ServiceSettings mixed = from("direct,bind:127.0.0.9\nnonsense\nhttp://u:pw@h:1", nullptr);
    ASSERT_EQ(mixed.egress.size(), 3u);
    EXPECT_EQ(mixed.egress[2].DisplayName(), "http://u@h:1");
    ASSERT_EQ(mixed.egressRefused.size(), 1u);
    EXPECT_EQ(mixed.egressRefused[0].line, 2u);

    const ServiceSettings none = from(nullptr, nullptr);
    ASSERT_EQ(none.egress.size(), 1u);
    EXPECT_EQ(none.egress[0].kind, EgressKind::kDirect);
    const ServiceSettings bad = from("nonsense", nullptr);
    ASSERT_EQ(bad.egress.size(), 1u);
    EXPECT_EQ(bad.egress[0].kind, EgressKind::kDirect);
    EXPECT_EQ(bad.egressRefused.size(), 1u);

    TempDir folder;
    const std::string path = folder.File("egress.txt");
    FILE* out = std::fopen(path.c_str(), "w");
    std::fputs("# two local addresses\nbind:127.0.0.2\n\nbind:127.0.0.3 # second\nbind:\n", out);
    std::fclose(out);
    const ServiceSettings file = from(nullptr, path.c_str());
    ASSERT_EQ(file.egress.size(), 2u);
    ASSERT_EQ(file.egressRefused.size(), 1u);
    EXPECT_EQ(file.egressRefused[0].line, 5u);
    // The variable wins over the file.
    EXPECT_EQ(from("direct", path.c_str()).egress.size(), 1u);
}

// A list file that cannot be used is told, and the list is `direct` alone: not a partial list.
TEST(EgressSettings, AnUnusableFileLeavesTheMachinesOwnAddress) {
    TempDir folder;
    const std::string huge = folder.File("huge.txt");
    {
        std::ofstream out(huge, std::ios::binary);
        const std::string line = "bind:127.0.0.2\n";
        for (std::size_t size = 0; size <= kLargestEgressText; size += line.size()) out << line;
    }
    const std::string exact = folder.File("exact.txt");
    {
        std::ofstream out(exact, std::ios::binary);
        out << "bind:127.0.0.2\n" << std::string(kLargestEgressText - 15, '#');
    }
    struct Case {
        std::string path;
        std::string problem;  // empty: the file is used
    } cases[] = {
        {folder.File("missing.txt"), " does not exist"},
        {folder.path(), " cannot be read"},
        {huge, " is larger than 1 MiB"},
        {exact, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ServiceSettings s = ServiceSettingsFrom([&](const char* name) -> const char* {
            return std::string_view(name) == "ZARKEL_LOOKUP_EGRESS_FILE" ? c.path.c_str() : nullptr;
        });
        EXPECT_EQ(s.egressFileProblem, c.problem.empty() ? "" : c.path + c.problem);
        ASSERT_EQ(s.egress.size(), 1u);
        EXPECT_EQ(s.egress[0].kind, c.problem.empty() ? EgressKind::kBind : EgressKind::kDirect);
        EXPECT_TRUE(s.egressRefused.empty());
    }
}

}  // namespace
