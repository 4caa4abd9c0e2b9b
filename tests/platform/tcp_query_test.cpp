/*
 * Checks TcpQuery against a local HTTP server that answers any request with a fixed body and then
 * closes. A full reply comes back, while a reply over the byte cap, a stopped server, a host that
 * cannot be resolved or a cancelled query give nothing.
 */
#include "platform/net/tcp_query.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/http_server.h"

namespace {

using std::chrono::milliseconds;

// The HTTP server stands in for a WHOIS server: both take one request and close after the
// answer, so the query and the server's sockets are tried together on each platform.
std::unique_ptr<HttpServer> ServerAnswering(std::string body) {
    return HttpServer::Start("127.0.0.1", 0,
                             [body](HttpRequest) { return HttpAnswer{.body = body}; });
}

const std::string kRequest = "GET /x HTTP/1.0\r\nHost: a\r\n\r\n";

TEST(TcpQuery, ReadsTheWholeReplyUntilThePeerCloses) {
    // 200000 bytes needs many reads, so the reply must be gathered until the peer closes; the cap
    // of 1 << 20, which is 1048576, leaves room for the headers.
    const std::string body(200000, 'w');
    const auto server = ServerAnswering(body);
    ASSERT_NE(server, nullptr);
    const auto reply =
        TcpQuery("127.0.0.1", server->Port(), kRequest, milliseconds(10000), 1 << 20);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 200");
    EXPECT_EQ(reply->substr(reply->size() - body.size()), body);
}

TEST(TcpQuery, NothingWhenTheReplyPassesTheCapOrNoOneListens) {
    const auto server = ServerAnswering(std::string(5000, 'w'));
    ASSERT_NE(server, nullptr);
    // The 5000 body bytes alone already exceed the 1000-byte cap.
    EXPECT_FALSE(TcpQuery("127.0.0.1", server->Port(), kRequest, milliseconds(10000), 1000));
    const int port = server->Port();
    server->Stop();
    EXPECT_FALSE(TcpQuery("127.0.0.1", port, kRequest, milliseconds(3000), 1000));
    EXPECT_FALSE(TcpQuery("no-such-host.invalid", 43, kRequest, milliseconds(3000), 1000));
}

TEST(TcpQuery, ACancelledQueryGivesNothingWithoutWaitingOut) {
    const auto server = ServerAnswering("late");
    ASSERT_NE(server, nullptr);
    // The cancel flag is set before the call, so the query must give up long before its 30 s
    // timeout; the check allows 20 s.
    std::atomic<bool> cancel{true};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(TcpQuery("127.0.0.1", server->Port(), "GET / HTTP/1.0\r\n", milliseconds(30000),
                          1000, &cancel));
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(20000));
}

}  // namespace
