#include "platform/net/curl_handle_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_fetch.h"
#include "platform/net/web_fetch.h"
#include "support/loopback_server.h"

namespace {

using namespace std::chrono_literals;

// The machine's proxy settings must not divert requests meant for the loopback server.
class CurlHandlePoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
    }
};

std::string Url(const LoopbackServer& server, std::string_view object) {
    return "http://" + server.host() + std::string(object);
}

TEST_F(CurlHandlePoolTest, AHandleComesBackOnlyToFetchesOfItsOwnAddressCheck) {
    CurlHandlePool pool;
    CURL* open = pool.Take(false);
    CURL* checked = pool.Take(true);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(checked, nullptr);
    pool.Give(open, false);
    pool.Give(checked, true);
    CURL* again = pool.Take(true);
    EXPECT_EQ(again, checked);
    pool.Give(again, true);
    again = pool.Take(false);
    EXPECT_EQ(again, open);
    // No idle handle of its kind: a new one, not the other kind's.
    CURL* second = pool.Take(false);
    EXPECT_NE(second, checked);
    EXPECT_NE(second, open);
    pool.Give(again, false);
    pool.Give(second, false);
}

// A server that answers "/moved" with a redirect to "/here" and anything else with a body,
// each on its own connection (HTTP/1.0).
LoopbackServer::Script RedirectingServer() {
    return [](LoopbackServer::Connection& c) {
        c.Send(c.request().rfind("GET /moved ", 0) == 0
                   ? "HTTP/1.0 302 Found\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n"
                   : LoopbackServer::HttpReply("0123456789"));
        c.Finish();
    };
}

// Whatever the fetch before it set, a fetch through a kept handle goes out and ends exactly as
// the same fetch on a new handle does.
TEST_F(CurlHandlePoolTest, AReusedHandleFetchesAsANewOne) {
    std::atomic<bool> cancelled = true;
    const WebFetchOptions plain;
    struct Case {
        const char* name;
        std::function<void(WebFetchOptions&)> first;
        const char* firstObject;
        std::function<void(WebFetchOptions&)> second;
    };
    const Case cases[] = {
        {"headers and agent",
         [](WebFetchOptions& o) {
             o.headers = {"X-First: 1", "Accept: nothing/else"};
             o.userAgent = "first-agent";
         },
         "/here", [](WebFetchOptions&) {}},
        {"a small cap", [](WebFetchOptions& o) { o.cap = 4; }, "/here", [](WebFetchOptions&) {}},
        {"no redirects", [](WebFetchOptions& o) { o.maxRedirects = 0; }, "/moved",
         [](WebFetchOptions&) {}},
        {"cancelled", [&](WebFetchOptions& o) { o.cancel = &cancelled; }, "/here",
         [](WebFetchOptions&) {}},
        {"a short time-out", [](WebFetchOptions& o) { o.timeout = 1ms; }, "/here",
         [](WebFetchOptions&) {}},
        {"then a header of its own", [](WebFetchOptions& o) { o.headers = {"X-First: 1"}; },
         "/here", [](WebFetchOptions& o) { o.headers = {"X-Second: 2"}; }},
    };
    LoopbackServer server(RedirectingServer());
    for (const Case& c : cases) {
        WebFetchOptions second = plain;
        c.second(second);
        second.timeout = 10s;

        const WebPage fresh = FetchWebPage(Url(server, "/moved"), second);
        const std::string freshHead = server.Requests().back();

        WebSession session;
        WebFetchOptions first = plain;
        c.first(first);
        first.session = &session;
        FetchWebPage(Url(server, c.firstObject), first);
        second.session = &session;
        const WebPage reused = FetchWebPage(Url(server, "/moved"), second);

        EXPECT_EQ(fresh.outcome, WebPage::Outcome::kOk) << c.name;
        EXPECT_EQ(reused.outcome, fresh.outcome) << c.name;
        EXPECT_EQ(reused.status, fresh.status) << c.name;
        EXPECT_EQ(reused.body, "0123456789") << c.name;
        EXPECT_EQ(reused.finalUrl, fresh.finalUrl) << c.name;
        EXPECT_EQ(server.Requests().back(), freshHead) << c.name;
    }
}

// A connection kept from a fetch that may reach any address is not lent to one that may reach
// only public addresses: that one opens its own, and the check refuses it.
TEST_F(CurlHandlePoolTest, AKeptConnectionNeverBypassesThePublicAddressCheck) {
    LoopbackServer keeping([](LoopbackServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nkept");
        c.HoldUntilClosed();  // a second request on it would get no answer
    });
    WebSession session;
    WebFetchOptions options;
    options.session = &session;
    options.timeout = 5s;
    const WebPage open = FetchWebPage(Url(keeping, "/a"), options);
    ASSERT_EQ(open.outcome, WebPage::Outcome::kOk);
    EXPECT_EQ(open.body, "kept");

    options.publicTargetsOnly = true;
    EXPECT_EQ(FetchWebPage(Url(keeping, "/a"), options).outcome, WebPage::Outcome::kRefusedTarget);
    EXPECT_EQ(keeping.Requests().size(), 1u);
}

TEST_F(CurlHandlePoolTest, ASessionSendsBackItsCookiesOnlyWhenItKeepsThem) {
    struct Case {
        WebSession::Cookies cookies;
        bool sent;
    };
    for (const Case c :
         {Case{WebSession::Cookies::kKept, true}, Case{WebSession::Cookies::kNone, false}}) {
        LoopbackServer server([](LoopbackServer::Connection& k) {
            k.Send(k.index() == 0 ? "HTTP/1.0 200 OK\r\nSet-Cookie: visit=1; Path=/\r\n"
                                    "Content-Length: 2\r\n\r\nhi"
                                  : LoopbackServer::HttpReply("again"));
            k.Finish();
        });
        WebSession session(c.cookies);
        WebFetchOptions options;
        options.session = &session;
        FetchWebPage(Url(server, "/"), options);
        EXPECT_EQ(FetchWebPage(Url(server, "/"), options).body, "again");
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Requests()[1].find("Cookie: visit=1") != std::string::npos, c.sent);
        // Another session does not see them.
        WebSession other(c.cookies);
        options.session = &other;
        FetchWebPage(Url(server, "/"), options);
        EXPECT_EQ(server.Requests()[2].find("Cookie:"), std::string::npos);
    }
}

// Fetches through one session from several threads at once each get a handle of their own.
TEST_F(CurlHandlePoolTest, FetchesOfOneSessionMayRunAtOnce) {
    LoopbackServer server(LoopbackServer::Reply(LoopbackServer::HttpReply("same")));
    WebSession session;
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::atomic<int> right = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            WebFetchOptions options;
            options.session = &session;
            for (int i = 0; i < kEach; ++i) {
                if (FetchWebPage(Url(server, "/x"), options).body == "same") ++right;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right.load(), kThreads * kEach);
}

// The service's lookups through a pool: the same request, and still a new connection each.
TEST_F(CurlHandlePoolTest, PooledLookupsSendTheSameRequestOnNewConnections) {
    LoopbackServer server(LoopbackServer::Reply(LoopbackServer::HttpReply("7")));
    CurlHandlePool pool;
    FetchLimits limits;
    limits.handles = &pool;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(HttpGet(Url(server, "/get.php?pr&example.com&27593"), limits), "7");
    }
    ASSERT_EQ(server.Requests().size(), 3u);  // one per connection
    for (const std::string& head : server.Requests()) {
        EXPECT_EQ(head, server.ExpectedRequestHead("/get.php?pr&example.com&27593"));
    }

    // A cap or a cancel of one lookup does not stay with the handle.
    FetchLimits small = limits;
    small.maxBytes = 0;
    EXPECT_EQ(HttpGet(Url(server, "/x"), small), "");
    std::atomic<bool> cancelled = true;
    FetchLimits stopped = limits;
    stopped.cancel = &cancelled;
    EXPECT_EQ(HttpGet(Url(server, "/x"), stopped), "");
    EXPECT_EQ(HttpGet(Url(server, "/x"), limits), "7");
}

}  // namespace
