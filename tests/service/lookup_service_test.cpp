#include "service/serving/lookup_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include "common/file_io.h"
#include "common/utf8.h"
#include "service/desk/memory_pace_book.h"
#include "service/service_fixture.h"
#include "settings/egress_list.h"
#include "support/fake_engine.h"
#include "support/temp_dir.h"

namespace {

class LookupServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>Loopback site</title></head></html>",
                                 "text/html");
        });
        m_site.Start();
        m_service = LookupService::Start(LoopbackSettings(), "127.0.0.1", 0);
        ASSERT_NE(m_service, nullptr);
    }

    FakeWeb m_site;
    std::unique_ptr<LookupService> m_service;
};

// What the program does without a configured host: the service with the settings of the
// environment, on an ephemeral loopback port, gives the ip and the title of a loopback site.
TEST(EmbeddedServiceTest, GivesIpAndTitleOfLoopbackSite) {
    FakeWeb site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(U8(u8"<title>首页 &amp; 新闻</title>"), "text/html; charset=utf-8");
    });
    site.Start();
    auto service = LookupService::Start(ServiceSettingsFromEnvironment(), "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    EXPECT_GT(service->Port(), 0);
    EXPECT_EQ(Ask(*service, "ip", "localhost"), "127.0.0.1");
    EXPECT_EQ(Ask(*service, "title", site.HostPort()), U8(u8"首页 & 新闻"));
}

TEST_F(LookupServiceTest, AnswersHttp10AndHttp11) {
    const std::string target = "/get.php?title&" + m_site.HostPort() + "&" + TagOf("title");
    EXPECT_EQ(GetHttp10(m_service->Port(), target), "Loopback site");

    httplib::Client client("127.0.0.1", m_service->Port());
    const auto reply = client.Get(target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "Loopback site");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

// 64 clients that send their request a byte at a time hold none of the workers.
TEST_F(LookupServiceTest, SlowClientsDoNotStallOthers) {
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_service->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(slow.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(slow.back(), "G", 1, MSG_NOSIGNAL), 1);
    }
    const std::string target = "/get.php?title&" + m_site.HostPort() + "&" + TagOf("title");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetHttp10(m_service->Port(), target), "Loopback site");
    for (const int fd : slow) close(fd);
}

TEST_F(LookupServiceTest, RequestsThatNameNoFigureAnswerMinusOne) {
    const std::string site = m_site.HostPort();
    const std::string cases[] = {
        "/get.php?nosuchkind&" + site + "&52610",    // unknown kind
        "/get.php?title&" + site + "&61038",         // another kind's tag
        "/get.php?title&" + site + "&",              // no tag (an address cut at '#')
        "/get.php?title&" + site,                    // one '&' only
        "/get.php?title",                            // nothing but the kind
        "/get.php?title&&52610",                     // empty address
        "/get.php?title&exa%20mple.com&52610",       // not a host name
        "/get.php?title&user%40" + site + "&52610",  // user information
    };
    for (const std::string& target : cases) {
        EXPECT_EQ(GetHttp10(m_service->Port(), target), "-1") << target;
    }
    EXPECT_EQ(m_site.RequestCount(), 0u);
}

TEST_F(LookupServiceTest, AddressIsPercentDecodedAndReadLeniently) {
    const std::string port = std::to_string(m_site.port());
    const std::string cases[] = {
        "127.0.0.1%3A" + port,                       // encoded colon
        "%20127.0.0.1:" + port + "%0D%0A",           // blanks and a line end around it
        "http://127.0.0.1:" + port + "/index.html",  // a scheme and a path
    };
    for (const std::string& address : cases) {
        EXPECT_EQ(GetHttp10(m_service->Port(), "/get.php?title&" + address + "&52610"),
                  "Loopback site")
            << address;
    }
}

TEST(PrivateTargetGuardTest, FollowsTheBindAddressUnlessTold) {
    ServiceSettings settings;
    struct Case {
        ServiceSettings::PrivateTargets setting;
        std::string bind;
        bool refuses;
    };
    const Case cases[] = {
        {ServiceSettings::PrivateTargets::kByBindAddress, "127.0.0.1", false},
        {ServiceSettings::PrivateTargets::kByBindAddress, "localhost", false},
        {ServiceSettings::PrivateTargets::kByBindAddress, "::1", false},
        {ServiceSettings::PrivateTargets::kByBindAddress, "0.0.0.0", true},
        {ServiceSettings::PrivateTargets::kByBindAddress, "192.168.1.5", true},
        {ServiceSettings::PrivateTargets::kByBindAddress, "::", true},
        {ServiceSettings::PrivateTargets::kAllow, "0.0.0.0", false},
        {ServiceSettings::PrivateTargets::kRefuse, "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        settings.privateTargets = c.setting;
        EXPECT_EQ(RefusesPrivateTargets(settings, c.bind), c.refuses) << c.bind;
    }
}

TEST(PrivateTargetGuardTest, RefusedServiceNeverContactsPrivateSites) {
    FakeWeb site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Internal</title><a href='http://x.org/'>x</a>", "text/html");
    });
    site.Start();
    ServiceSettings settings = LoopbackSettings();
    settings.privateTargets = ServiceSettings::PrivateTargets::kRefuse;
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(Ask(*service, "title", site.HostPort()), "-1");
    EXPECT_EQ(Ask(*service, "daochu", "localhost:" + std::to_string(site.port())), "-1");
    EXPECT_EQ(Ask(*service, "ip", "localhost"), "-1");
    EXPECT_EQ(site.RequestCount(), 0u);
}

TEST(ServiceSettingsTest, ReadsTheEnvironmentVariables) {
    std::map<std::string, std::string> env = {
        {"ZARKEL_LOOKUP_BAIDU_URL", "http://127.0.0.1:1/b?wd="},
        {"ZARKEL_LOOKUP_WHOIS_SERVER", "127.0.0.1:4343"},
        {"ZARKEL_LOOKUP_ENGINE_INTERVAL_MS", "150"},
        {"ZARKEL_LOOKUP_ENGINE_BACKOFF_S", "bogus"},
        {"ZARKEL_LOOKUP_RANK_LIST", "/tmp/top.csv"},
        {"ZARKEL_LOOKUP_PRIVATE_TARGETS", "allow"},
        {"ZARKEL_LOOKUP_CACHE_S", "0"},
        {"ZARKEL_LOOKUP_RDAP_BOOTSTRAP", "http://127.0.0.1:2/dns.json"},
        {"ZARKEL_LOOKUP_RDAP_TIMEOUT_S", "3"},
        {"ZARKEL_LOOKUP_REDIS", "redis://:pw@10.0.0.5/1"},
        {"ZARKEL_LOOKUP_DIRECT_NAME", "office-nat"},
        {"ZARKEL_LOOKUP_BODY_BUDGET_MIB", "3"},
        {"ZARKEL_LOOKUP_PEER_CONNECTIONS", "0"},  // below its range: default kept
        {"XDG_CACHE_HOME", "/tmp/cache"},
        {"HOME", "/home/me"},
    };
    const ServiceSettings s = ServiceSettingsFrom([&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(s.baiduUrl, "http://127.0.0.1:1/b?wd=");
    EXPECT_EQ(s.sogouUrl, ServiceSettings{}.sogouUrl);
    EXPECT_EQ(s.whoisServer, "127.0.0.1");
    EXPECT_EQ(s.whoisPort, 4343);
    EXPECT_EQ(s.engineInterval, std::chrono::milliseconds(150));
    EXPECT_EQ(s.engineBackoff, ServiceSettings{}.engineBackoff);  // unreadable: default kept
    EXPECT_EQ(s.rankListPath, "/tmp/top.csv");
    EXPECT_EQ(s.privateTargets, ServiceSettings::PrivateTargets::kAllow);
    EXPECT_EQ(s.cacheLifetime, std::chrono::seconds(0));
    EXPECT_EQ(s.rdapBootstrapUrl, "http://127.0.0.1:2/dns.json");
    EXPECT_EQ(s.rdapTimeout, std::chrono::seconds(3));
    EXPECT_EQ(s.redis, "redis://:pw@10.0.0.5/1");
    EXPECT_EQ(s.directName, "office-nat");
    EXPECT_EQ(ServiceSettings{}.directName, "direct");
    EXPECT_EQ(s.bodyBudgetBytes, 3u * 1024 * 1024);
    EXPECT_EQ(s.pendingPerPeer, ServiceSettings{}.pendingPerPeer);
    EXPECT_EQ(s.cacheFolder, "/tmp/cache/zarkel");
    env.erase("XDG_CACHE_HOME");
    EXPECT_EQ(ServiceSettingsFrom([&env](const char* name) -> const char* {
                  const auto found = env.find(name);
                  return found == env.end() ? nullptr : found->second.c_str();
              }).cacheFolder,
              "/home/me/.cache/zarkel");
}

TEST(LookupServiceStartTest, BusyPortGivesNullAndStopIsIdempotent) {
    auto first = LookupService::Start(LoopbackSettings(), "127.0.0.1", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LookupService::Start(LoopbackSettings(), "127.0.0.1", first->Port()), nullptr);
    first->Stop();
    first->Stop();
    EXPECT_EQ(GetHttp10(first->Port(), "/get.php?ip&localhost&30472"), "<no reply>");
}

}  // namespace

namespace {

// Closing the program stops the embedded service: a lookup still waiting on a silent site
// must not hold it for the whole fetch time-out.
TEST(LookupServiceStopTest, StopCutsShortLookupsInProgress) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    FakeWeb silent;
    silent.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        response.set_content("<title>Too late</title>", "text/html");
    });
    silent.Start();
    ServiceSettings settings = LoopbackSettings();
    settings.fetchTimeout = std::chrono::milliseconds(120000);
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    auto answer =
        std::async(std::launch::async, [&] { return Ask(*service, "title", silent.HostPort()); });
    ASSERT_TRUE(WaitUntil([&] { return silent.RequestCount() == 1; }));

    service->Stop();
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(released);  // Stop did not wait for the site
        released = true;
    }
    changed.notify_all();
    const std::string got = answer.get();
    EXPECT_TRUE(got == "-1" || got == "<no reply>") << got;
}

// Each situation that has a reason sends it beside the "-1"; a figure, and a "-1" the service
// cannot explain, send none. The body stays the bare answer.
TEST(FailureReasonTest, EveryReasonReachesTheReplyHeader) {
    FakeWeb web;
    web.server().Get("/engine", [](const httplib::Request& request, httplib::Response& response) {
        const std::string site = request.get_param_value("wd");
        const std::string page =
            site == "site:captcha.com"
                ? U8(u8"<title>百度安全验证</title><p>请完成下方验证后继续操作</p>")
            : site == "site:counted.com" ? U8(u8"<p>找到相关结果约12个</p>")
                                         : "<p>nothing to read</p>";
        response.set_content(page, "text/html; charset=utf-8");
    });
    web.server().Get("/opr", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
    });
    web.server().Get(R"(/baidurank/siteinfos/.*)", [](const httplib::Request&,
                                                      httplib::Response& response) {
        response.set_content(R"({"code":100002,"status":"error","msg":"key"})", "application/json");
    });
    web.server().Get(
        R"(/sogourank/siteinfos/.*)",
        [](const httplib::Request&, httplib::Response& response) { response.status = 429; });
    web.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>no title</body></html>", "text/html");
    });
    web.Start();

    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = web.Url("/engine?wd=site%3A");
    settings.so360Url = web.Url("/engine?wd=site%3A");  // the same server, paced apart
    settings.openPageRankUrl = web.Url("/opr");
    settings.openPageRankKey = "key";
    settings.aizhanUrl = "http://" + web.HostPort();
    settings.aizhanKey = "key";
    settings.aizhanBatchWindow = std::chrono::milliseconds(0);
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);

    struct Case {
        const char* kind;
        std::string address;
        const char* body;
        const char* reason;
    };
    const Case cases[] = {
        {"baidu", "counted.com", "12", ""},
        {"baidu", "plain.com", "-1", ""},  // a page without a count
        {"title", web.HostPort(), "-1", ""},
        {"sogousl", "a.com", "-1", "unreachable"},  // a closed port
        {"title", "127.0.0.1:9", "-1", "unreachable"},
        {"haosousl", "captcha.com", "-1", "blocked"},
        {"haosousl", "counted.com", "-1", "blocked"},  // in the back-off after it
        {"alexa", "a.com", "-1", "rank-list-missing"},
        {"pr", "a.com", "-1", "key-refused"},
        {"baidupr", "a.com", "-1", "key-refused"},
        {"sogoupr", "a.com", "-1", "key-refused"},  // rate-limited
        {"ip", "exa mple.com", "-1", "not-a-host"},
        {"whois", "192.0.2.1", "-1", "not-a-host"},
        {"pr", "192.0.2.1", "-1", "not-a-host"},
    };
    for (const Case& c : cases) {
        const ReasonedAnswer answer = AskWithReason(*service, c.kind, c.address);
        EXPECT_EQ(answer.body, c.body) << c.kind << " " << c.address;
        EXPECT_EQ(answer.reason, c.reason) << c.kind << " " << c.address;
    }
    // A figure from the cache carries no reason either.
    EXPECT_EQ(AskWithReason(*service, "baidu", "counted.com").reason, "");
}

// Each figure names where it came from beside the bare body, a cached one too; a "-1" and
// an unset key name nothing.
TEST(FigureOriginTest, EveryFigureNamesItsSource) {
    FakeWeb web;
    web.server().Get("/engine", [](const httplib::Request& request, httplib::Response& response) {
        const bool counted = request.get_param_value("wd") == "site:counted.com";
        response.set_content(counted ? U8(u8"<p>找到相关结果约12个</p>") : "<p>nothing</p>",
                             "text/html; charset=utf-8");
    });
    web.server().Get("/opr", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(
            R"({"status_code":200,"response":[{"status_code":200,"error":"","page_rank_integer":)"
            R"(7,"page_rank_decimal":6.82,"rank":"812","domain":")" +
                request.get_param_value("domains[0]") + R"("}]})",
            "application/json");
    });
    web.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Home</title><a href='http://x.org/'>x</a>", "text/html");
    });
    web.Start();
    TempDir dir;
    const std::string list = dir.File("top.csv");
    {
        std::ofstream out(list);
        out << "1,google.com\n";
    }
    // Late in the day (UTC): the list's date is the day it was written, in UTC.
    const std::chrono::sys_seconds written =
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 9} + std::chrono::hours{23};
    std::filesystem::last_write_time(list, std::chrono::file_clock::from_sys(written));

    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = web.Url("/engine?wd=site%3A");
    settings.openPageRankUrl = web.Url("/opr");
    settings.openPageRankKey = "key";
    settings.rankListPath = list;
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);

    struct Case {
        const char* kind;
        std::string address;
        std::string body;
        const char* origin;
    };
    const Case cases[] = {
        {"baidu", "counted.com", "12", "engine=127.0.0.1;estimate"},
        {"baidu", "counted.com", "12", "engine=127.0.0.1;estimate"},  // from the cache
        {"baidu", "plain.com", "-1", ""},
        {"pr", "a.com", "7", "provider=127.0.0.1"},
        {"baidupr", "a.com", U8(u8"未配置"), ""},
        {"alexa", "www.google.com", "1", "rank-list=2026-03-09"},
        {"alexa", "example.org", U8(u8"无排名"), "rank-list=2026-03-09"},
        {"title", web.HostPort(), "Home", "site"},
        {"daochu", web.HostPort(), "1", "site"},  // ready from the same page
        {"ip", "127.0.0.1", "127.0.0.1", "dns"},
        {"title", "127.0.0.1:9", "-1", ""},
    };
    for (const Case& c : cases) {
        const ReasonedAnswer answer = AskWithReason(*service, c.kind, c.address);
        EXPECT_EQ(answer.body, c.body) << c.kind << " " << c.address;
        EXPECT_EQ(answer.origin, c.origin) << c.kind << " " << c.address;
    }
}

}  // namespace

namespace {

std::string StatusLine(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

std::string Get(int port, const std::string& target, const std::string& headers) {
    return RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
}

// With a token every endpoint wants it, a wrong or missing one costs nothing, and the token's
// bytes never come back in any answer.
TEST(ServiceTokenTest, EveryEndpointWantsTheToken) {
    FakeWeb site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Guarded</title>", "text/html");
    });
    site.Start();
    const std::string token = "team-Token.42";
    ServiceSettings settings = LoopbackSettings();
    settings.access.token = token;
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    const std::string lookup = "/get.php?title&" + site.HostPort() + "&" + TagOf("title");
    struct Case {
        const char* name;
        std::string target;
        std::string headers;
        const char* status;
    };
    const Case cases[] = {
        {"no header", lookup, "", "HTTP/1.1 401 Unauthorized"},
        {"wrong token", lookup, "Authorization: Bearer team-Token.43\r\n",
         "HTTP/1.1 401 Unauthorized"},
        {"token's start", lookup, "Authorization: Bearer team-Token\r\n",
         "HTTP/1.1 401 Unauthorized"},
        {"other scheme", lookup, "Authorization: Basic " + token + "\r\n",
         "HTTP/1.1 401 Unauthorized"},
        {"metrics without", "/metrics", "", "HTTP/1.1 401 Unauthorized"},
        {"status without", "/status", "", "HTTP/1.1 401 Unauthorized"},
        {"unknown path without", "/nothing", "", "HTTP/1.1 401 Unauthorized"},
        {"lookup", lookup, "Authorization: Bearer " + token + "\r\n", "HTTP/1.1 200 OK"},
        {"scheme in capitals", lookup, "AUTHORIZATION: BEARER " + token + "\r\n",
         "HTTP/1.1 200 OK"},
        {"metrics", "/metrics", "Authorization: Bearer " + token + "\r\n", "HTTP/1.1 200 OK"},
        {"status", "/status", "Authorization: Bearer " + token + "\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = Get(service->Port(), c.target, c.headers);
        EXPECT_EQ(StatusLine(reply), c.status);
        if (std::string(c.status).find("401") != std::string::npos) {
            EXPECT_NE(reply.find("WWW-Authenticate: Bearer\r\n"), std::string::npos);
        }
        EXPECT_EQ(reply.find("team-Token"), std::string::npos);
    }
    // Only the one lookup that carried the token reached the site (the title is cached after).
    EXPECT_EQ(site.RequestCount(), 1u);
}

// A plan without the token is refused on its head: none of its body is waited for or held.
TEST(ServiceTokenTest, PlanWithoutTokenIsRefusedBeforeItsBody) {
    ServiceSettings settings = LoopbackSettings();
    settings.access.token = "plan-token";
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    const std::string reply = RawExchange(service->Port(),
                                          "POST /plan HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                          "text/plain\r\nContent-Length: 100000\r\n\r\n");
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(service->BodyBudget().Used(), 0u);
    EXPECT_EQ(service->PlanCount(), 0u);
}

TEST(ServiceTokenTest, AnUnreadableTokenStartsNoService) {
    ServiceSettings settings = LoopbackSettings();
    settings.access.error = "cannot read the token file /nowhere";
    EXPECT_EQ(LookupService::Start(settings, "127.0.0.1", 0), nullptr);
}

TEST(ServiceOperationsTest, MetricsCountLookupsByKindAndOutcome) {
    FakeWeb site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Counted</title>", "text/html");
    });
    site.Start();
    auto service = LookupService::Start(LoopbackSettings(), "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(Ask(*service, "title", site.HostPort()), "Counted");
    EXPECT_EQ(Ask(*service, "title", site.HostPort()), "Counted");  // from the cache
    EXPECT_EQ(Ask(*service, "title", "not a host"), "-1");
    EXPECT_EQ(Ask(*service, "pr", site.HostPort()), U8(u8"未配置"));
    EXPECT_EQ(GetHttp10(service->Port(), "/nothing"), "Not Found");

    const std::string reply = Get(service->Port(), "/metrics", "");
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
    EXPECT_NE(reply.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const std::string parsed = ParsedByPrometheus(reply.substr(reply.find("\r\n\r\n") + 4));
    for (const char* sample : {
             "zarkel_answers_total{kind=title,outcome=figure} 1\n",
             "zarkel_answers_total{kind=title,outcome=cached} 1\n",
             "zarkel_answers_total{kind=title,outcome=not-a-host} 1\n",
             "zarkel_answers_total{kind=pr,outcome=not_configured} 1\n",
             "zarkel_cache_hits_total{} 1\n",
             "zarkel_requests_total{endpoint=lookup,status=200} 4\n",
             "zarkel_requests_total{endpoint=other,status=404} 1\n",
             "zarkel_token_required{} 0\n",
             "zarkel_plans_held{} 0\n",
             "zarkel_work_ahead_hosts{} 0\n",
         }) {
        EXPECT_NE(parsed.find(sample), std::string::npos) << sample << "in\n" << parsed;
    }
}

TEST(ServiceOperationsTest, StatusPageIsPlainHtml) {
    ServiceSettings settings = LoopbackSettings();
    settings.access.token = "status-token";
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(Ask(*service, "title", "not a host"), "Unauthorized");
    const std::string reply =
        Get(service->Port(), "/status", "Authorization: Bearer status-token\r\n");
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
    EXPECT_NE(reply.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    const std::string page = reply.substr(reply.find("\r\n\r\n") + 4);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("status-token"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"text\">127.0.0.1:" + std::to_string(service->Port()) +
                        " (this one)</td>"),
              std::string::npos);
    EXPECT_NE(page.find("Requests must carry the token."), std::string::npos);
    EXPECT_NE(page.find("<td>title</td>"), std::string::npos);
}

// Each identity's turns, waits and back-offs at each engine, as Prometheus reads them. One
// identity is shown the verification page at once and backs off; the other does the work,
// waiting the interval between its requests.
TEST(ServiceOperationsTest, MetricsCountPacingPerIdentityAndEngine) {
    using namespace std::chrono_literals;
    FakeEngine engine(0ms);
    engine.AlwaysVerify("127.0.0.81");
    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = engine.SearchUrl();
    settings.engineInterval = 1s;  // each lookup asks inside the interval after the one before
    settings.engineBackoff = 600s;
    settings.egress = ParseEgressList("bind:127.0.0.81\nbind:127.0.0.82").entries;
    // A second service on the same pace book, as a replica sharing it on Redis.
    MemoryPaceBook book;
    auto service = LookupService::Start(settings, "127.0.0.1", 0, {nullptr, nullptr, &book});
    auto other = LookupService::Start(settings, "127.0.0.1", 0, {nullptr, nullptr, &book});
    ASSERT_NE(service, nullptr);
    ASSERT_NE(other, nullptr);
    for (const char* host : {"a.com", "b.com", "c.com"}) {
        EXPECT_EQ(Ask(*service, "baidu", host), "1234") << host;
    }
    const std::string reply = Get(service->Port(), "/metrics", "");
    const std::string parsed = ParsedByPrometheus(reply.substr(reply.find("\r\n\r\n") + 4));
    const std::string engineLabel = "engine=" + engine.SearchUrl();
    const auto sample = [&](const std::string& name, const std::string& identity) {
        const std::string head = name + "{" + engineLabel + ",identity=" + identity + "} ";
        const std::size_t at = parsed.find(head);
        if (at == std::string::npos) return std::string("<none>");
        return parsed.substr(at + head.size(), parsed.find('\n', at) - at - head.size());
    };
    EXPECT_EQ(sample("zarkel_engine_turns_total", "bind:127.0.0.81"), "1") << parsed;
    EXPECT_EQ(sample("zarkel_backoffs_total", "bind:127.0.0.81"), "1");
    EXPECT_NE(sample("zarkel_backoff_seconds_left", "bind:127.0.0.81"), "0");
    EXPECT_EQ(sample("zarkel_pacing_waits_total", "bind:127.0.0.81"), "0");
    EXPECT_EQ(sample("zarkel_engine_turns_total", "bind:127.0.0.82"), "3");
    EXPECT_EQ(sample("zarkel_backoffs_total", "bind:127.0.0.82"), "0");
    EXPECT_EQ(sample("zarkel_backoff_seconds_left", "bind:127.0.0.82"), "0");
    // The second and third lookups waited for the interval after the one before.
    EXPECT_EQ(sample("zarkel_pacing_waits_total", "bind:127.0.0.82"), "2");
    EXPECT_NE(sample("zarkel_pacing_wait_seconds_total", "bind:127.0.0.82"), "0");
    for (const char* line : {"zarkel_identity_set_aside{identity=bind:127.0.0.81} 0\n",
                             "zarkel_identity_failures_in_a_row{identity=bind:127.0.0.82} 0\n"}) {
        EXPECT_NE(parsed.find(line), std::string::npos) << line;
    }
    // The other replica booked nothing, yet shows the back-off the first began.
    const std::string otherReply = Get(other->Port(), "/metrics", "");
    const std::string otherParsed =
        ParsedByPrometheus(otherReply.substr(otherReply.find("\r\n\r\n") + 4));
    for (const char* identity : {"bind:127.0.0.81", "bind:127.0.0.82"}) {
        const std::string turns =
            "zarkel_engine_turns_total{" + engineLabel + ",identity=" + identity + "} 0\n";
        EXPECT_NE(otherParsed.find(turns), std::string::npos) << turns << otherParsed;
    }
    const std::string left =
        "zarkel_backoff_seconds_left{" + engineLabel + ",identity=bind:127.0.0.81} ";
    ASSERT_NE(otherParsed.find(left), std::string::npos) << otherParsed;
    EXPECT_GT(std::stod(otherParsed.substr(otherParsed.find(left) + left.size())), 500.0);
    // Without Redis there are no Redis figures.
    EXPECT_EQ(parsed.find("zarkel_redis_"), std::string::npos);
    EXPECT_EQ(engine.Total().pages, 3u);
}

// An identity's password never reaches the figures: it is named by its entry without it.
TEST(ServiceOperationsTest, IdentitiesAreNamedWithoutTheirPassword) {
    ServiceSettings settings = LoopbackSettings();
    settings.egress =
        ParseEgressList("direct\nsocks5://user:Pass-Word@127.0.0.82:9\nhttp://u:pw2@127.0.0.83:9")
            .entries;
    ASSERT_EQ(settings.egress.size(), 3u);
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    ASSERT_NE(service, nullptr);
    const std::string metrics = Get(service->Port(), "/metrics", "");
    const std::string status = Get(service->Port(), "/status", "");
    for (const std::string& text : {metrics, status}) {
        EXPECT_NE(text.find("socks5://user@127.0.0.82:9"), std::string::npos) << text;
        EXPECT_EQ(text.find("Pass-Word"), std::string::npos);
        EXPECT_EQ(text.find("pw2"), std::string::npos);
    }
}

}  // namespace
