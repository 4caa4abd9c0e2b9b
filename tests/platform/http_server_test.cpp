#include "platform/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_status.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// From 127.0.0.1, or from `from` (another loopback address: another peer).
int Connect(int port, bool nonBlocking = false, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (from != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0) << errno;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    EXPECT_TRUE(result == 0 || (nonBlocking && errno == EINPROGRESS)) << errno;
    return fd;
}

void Send(int fd, std::string_view bytes) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// Everything the server sends until it closes, or "<open>" when it is still open at the
// deadline.
std::string ReadToEnd(int fd, std::chrono::milliseconds within = 5s) {
    const auto deadline = Clock::now() + within;
    std::string reply;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return "<open>";
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return reply;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Exchange(int port, std::string_view request) {
    const int fd = Connect(port);
    Send(fd, request);
    std::string reply = ReadToEnd(fd);
    ::close(fd);
    return reply;
}

std::string Get(int port, const std::string& target) {
    return Exchange(port, "GET " + target + " HTTP/1.0\r\n\r\n");
}

// Polls `condition` until it holds or ten seconds pass.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The first line of what the server sent so far ("" for nothing yet, "<closed>" for a close
// with nothing), without waiting.
std::string StatusLineNow(int fd) {
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    if (n == 0) return "<closed>";
    if (n < 0) return "";
    const std::string text(buffer, static_cast<std::size_t>(n));
    return text.substr(0, text.find("\r\n"));
}

void RaiseDescriptorLimit(std::size_t wanted) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < wanted) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
}

std::unique_ptr<HttpServer> EchoServer(HttpServerOptions options = {}) {
    auto server = HttpServer::Start(
        "127.0.0.1", 0,
        [](HttpRequest request) {
            return HttpAnswer{200, "text/plain", request.head.target + request.body};
        },
        options);
    EXPECT_NE(server, nullptr);
    return server;
}

TEST(HttpRequestHead, FindsTheEndAndReadsTheRequestLine) {
    struct Case {
        std::string_view bytes;
        std::size_t end;  // npos: incomplete
        bool parsed;
        std::string_view target;
        int minor;
    };
    using namespace std::string_view_literals;
    constexpr auto npos = std::string_view::npos;
    const Case cases[] = {
        {"GET /get.php?a&b&c HTTP/1.1\r\nHost: x\r\n\r\n", 40, true, "/get.php?a&b&c", 1},
        {"GET / HTTP/1.0\n\n", 16, true, "/", 0},
        {"\r\n\r\nGET / HTTP/1.0\r\n\r\n", 22, true, "/", 0},  // empty lines first
        {"GET http://h:1/p?q HTTP/1.1\r\n\r\n", 31, true, "/p?q", 1},
        {"GET HTTP://h HTTP/1.1\r\n\r\n", 25, true, "/", 1},
        {"GET / HTTP/1.0\r\nHost: x\r\n", npos, false, "", 0},
        {"GET / HTTP/1.0\r\n\r", npos, false, "", 0},
        {"\r\n\r\n", npos, false, "", 0},
        {"GET  / HTTP/1.0\r\n\r\n", 19, false, "", 0},
        {"GET / HTTP/2.0\r\n\r\n", 18, false, "", 0},
        {"GET / HTTP/1.10\r\n\r\n", 19, false, "", 0},
        {"get / HTTP/1.0\r\n\r\n", 18, false, "", 0},
        {"GET x HTTP/1.0\r\n\r\n", 18, false, "", 0},
        {"GET /a\x7F HTTP/1.0\r\n\r\n", 20, false, "", 0},
        {"GET /\0 HTTP/1.0\r\n\r\n"sv, 19, false, "", 0},
        {"GET /a\tb HTTP/1.0\r\n\r\n", 21, false, "", 0},
        {"GET /\r\n\r\n", 9, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HttpHeadEnd(c.bytes), c.end);
        if (c.end == npos) continue;
        const auto head = ParseHttpRequestHead(c.bytes.substr(0, c.end));
        ASSERT_EQ(head.has_value(), c.parsed);
        if (head) {
            EXPECT_EQ(head->method, "GET");
            EXPECT_EQ(head->target, c.target);
            EXPECT_EQ(head->minorVersion, c.minor);
        }
    }
}

TEST(HttpRequestHead, ReadsTheExpectation) {
    using Expect = HttpRequestHead::Expect;
    const std::pair<std::string_view, Expect> cases[] = {
        {"", Expect::kNothing},
        {"Expect: 100-continue\r\n", Expect::kContinue},
        {"EXPECT:100-CONTINUE \r\n", Expect::kContinue},
        {"Expect: 100-continue\r\nExpect: 100-continue\r\n", Expect::kContinue},
        {"Expect: 100-continue\r\nExpect: x\r\n", Expect::kUnknown},
        {"Expect: x\r\nExpect: 100-continue\r\n", Expect::kUnknown},
        {"Expect: 100-continued\r\n", Expect::kUnknown},
        {"Expect:\r\n", Expect::kUnknown},
        {"Expectation: 100-continue\r\n", Expect::kNothing},
    };
    for (const auto& [fields, expect] : cases) {
        SCOPED_TRACE(fields);
        const auto head =
            ParseHttpRequestHead("POST / HTTP/1.1\r\n" + std::string(fields) + "\r\n");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->expect, expect);
    }
}

// Only visible ASCII is a token: a bare CR or a high byte inside it makes none, so nothing
// read from the wire can carry a line break into what compares or shows it.
TEST(HttpRequestHead, ReadsTheBearerToken) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"Authorization: Bearer abc-1\r\n", "abc-1"},
        {"authorization: bearer   abc-1 \r\n", "abc-1"},
        {"Authorization: Basic abc\r\n", ""},
        {"Authorization: Bearer ab\rc\r\n", ""},
        {"Authorization: Bearer ab\xff"
         "c\r\n",
         ""},
        {"Authorization: Bearer a b\r\n", ""},
    };
    for (const auto& [fields, bearer] : cases) {
        SCOPED_TRACE(fields);
        const auto head = ParseHttpRequestHead("GET / HTTP/1.1\r\n" + std::string(fields) + "\r\n");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->bearer, bearer);
    }
}

TEST(HttpServer, AnswersGetHeadAndPostAndRefusesTheRest) {
    HttpServerOptions options;
    options.maxBodyBytes = 100;
    auto server = EchoServer(options);
    const int port = server->Port();
    const std::string ok =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n"
        "Connection: close\r\n\r\n";
    EXPECT_EQ(Get(port, "/a?b&c"), ok + "/a?b&c");
    EXPECT_EQ(Exchange(port, "GET /a?b&c HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"),
              ok + "/a?b&c");
    EXPECT_EQ(Exchange(port, "HEAD /a?b&c HTTP/1.1\r\n\r\n"), ok);

    // A body (Content-Length only) within the bound, even in pieces.
    const int post = Connect(port);
    Send(post, "POST /a?b&c HTTP/1.1\r\nContent-length:  3 \r\n\r\nx");
    Send(post, "yz");
    EXPECT_EQ(ReadToEnd(post),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
              "Connection: close\r\n\r\n/a?b&cxyz");
    ::close(post);

    const std::pair<std::string, std::string_view> refused[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", "HTTP/1.1 413 "},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 "},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "HTTP/1.1 400 "},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 "},
        {"PUT / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 "},
        {"BREW /pot HTTP/1.1\r\n\r\n", "HTTP/1.1 405 "},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
    };
    for (const auto& [request, status] : refused) {
        EXPECT_EQ(Exchange(port, request).substr(0, status.size()), status)
            << request.substr(0, 30);
    }
    // A head in pieces.
    const int pieces = Connect(port);
    Send(pieces, "GET /a?b");
    Send(pieces, "&c HTTP/1.0\r");
    Send(pieces, "\n\r\n");
    EXPECT_EQ(ReadToEnd(pieces), ok + "/a?b&c");
    ::close(pieces);
    // A client that leaves at once costs nothing either.
    ::close(Connect(port));
    EXPECT_EQ(Get(port, "/a?b&d"), ok + "/a?b&d");
}

// Slow clients hold a descriptor each and no worker: with far more of them than workers,
// whole requests are still answered at once, and each slow one is dropped when its head
// time-out (counted from the accept, not per read) has passed.
TEST(HttpServer, SendsTheAnswersOwnHeaderLinesButNoneThatBreaksTheHead) {
    auto server = HttpServer::Start("127.0.0.1", 0, [](HttpRequest) {
        return HttpAnswer{
            200,
            "text/plain",
            "-1",
            {{"X-Reason", "unreachable"}, {"X-Bad", "a\r\nX-Injected: 1"}, {"X-Bad\nName", "b"}}};
    });
    ASSERT_NE(server, nullptr);
    const std::string reply = Get(server->Port(), "/");
    const std::size_t end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << reply;
    const std::string head = reply.substr(0, end + 2);
    EXPECT_NE(head.find("\r\nX-Reason: unreachable\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Bad"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
    EXPECT_EQ(reply.substr(end + 4), "-1");
}

TEST(HttpServer, SlowClientsCostOnlyThemselves) {
    HttpServerOptions options;
    // Room for the quick requests below to finish before the trickler's time is up, on a
    // loaded machine too.
    options.headTimeout = 4s;
    options.maxWorkers = 4;
    auto server = EchoServer(options);
    const int port = server->Port();

    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(Connect(port));
        Send(slow.back(), "GET /get.php?ip&a.com&1 HTTP/1.1\r\nHo");
    }
    const int trickler = Connect(port);
    for (int i = 0; i < 8; ++i) {
        const std::string target = "/quick" + std::to_string(i);
        const std::string reply = Get(port, target);
        EXPECT_EQ(reply.substr(reply.size() - target.size()), target);
        Send(trickler, "G");  // a byte now and then: each read comes in time
    }
    // The trickler goes on until it is cut off, bounded by a count of rounds.
    bool cut = false;
    for (int round = 0; round < 400 && !cut; ++round) {
        pollfd p{trickler, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) {
            char byte = 0;
            cut = ::recv(trickler, &byte, 1, 0) <= 0;
        } else {
            ::send(trickler, "E", 1, MSG_NOSIGNAL);
        }
    }
    EXPECT_TRUE(cut) << "a client trickling its head was never dropped";
    ::close(trickler);
    for (const int fd : slow) {
        EXPECT_EQ(ReadToEnd(fd), "") << "a slow client got an answer, or was never dropped";
        ::close(fd);
    }
}

// Answers that take long (a slow site, an engine's pause) each hold one worker; more
// workers start while others are busy.
TEST(HttpServer, BusyWorkersLeaveRoomForOtherRequests) {
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
    auto server = HttpServer::Start("127.0.0.1", 0, [&](HttpRequest request) {
        if (request.head.target == "/hold") {
            std::unique_lock lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        return HttpAnswer{200, "text/plain", "done"};
    });
    ASSERT_NE(server, nullptr);
    std::vector<int> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(Connect(server->Port()));
        Send(held.back(), "GET /hold HTTP/1.0\r\n\r\n");
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return holding == 20; }));
    }
    const std::string reply = Get(server->Port(), "/quick");
    EXPECT_EQ(reply.substr(reply.size() - 4), "done");
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (const int fd : held) {
        const std::string answer = ReadToEnd(fd);
        EXPECT_EQ(answer.substr(answer.size() - 4), "done");
        ::close(fd);
    }
}

// 1,000 clients at once: each connects, sends its request and reads its answer; all are
// answered within a bound far below the seconds that dropped connections cost.
TEST(HttpServer, BurstOfAThousandConnectionsIsAnswered) {
    constexpr std::size_t kClients = 1000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 3 * kClients) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4 * kClients);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    if (files.rlim_cur < 2 * kClients + 64) GTEST_SKIP() << "too few file descriptors";
    auto server = EchoServer();

    struct Client {
        int fd;
        bool sent = false;
        std::string reply;
        bool done = false;
    };
    std::vector<Client> clients;
    for (std::size_t i = 0; i < kClients; ++i)
        clients.push_back({Connect(server->Port(), true), false, {}, false});
    const auto deadline = Clock::now() + 20s;
    std::size_t answered = 0;
    std::vector<pollfd> polled;
    std::vector<std::size_t> which;
    while (answered < kClients && Clock::now() < deadline) {
        polled.clear();
        which.clear();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].done) continue;
            polled.push_back(
                {clients[i].fd, static_cast<short>(clients[i].sent ? POLLIN : POLLOUT), 0});
            which.push_back(i);
        }
        if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
        for (std::size_t k = 0; k < polled.size(); ++k) {
            Client& c = clients[which[k]];
            if (polled[k].revents == 0) continue;
            if (!c.sent) {
                const std::string request =
                    "GET /n" + std::to_string(which[k]) + " HTTP/1.0\r\n\r\n";
                c.sent = ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(request.size());
                if (!c.sent) c.done = true;  // refused or reset: counted as unanswered
                continue;
            }
            char buffer[1024];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.reply.append(buffer, static_cast<std::size_t>(n));
            } else {
                c.done = true;
                if (c.reply.rfind("HTTP/1.1 200 OK", 0) == 0) ++answered;
            }
        }
    }
    for (const Client& c : clients) ::close(c.fd);
    EXPECT_EQ(answered, kClients);
}

// Every status line carries its reason phrase: the answers of a handler and the server's own
// refusals alike.
TEST(HttpServer, EveryStatusSentHasItsReasonPhrase) {
    const std::pair<int, std::string_view> phrases[] = {
        {100, "Continue"},
        {200, "OK"},
        {204, "No Content"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {413, "Content Too Large"},
        {417, "Expectation Failed"},
        {431, "Request Header Fields Too Large"},
        {501, "Not Implemented"},
        {503, "Service Unavailable"},
    };
    auto server = HttpServer::Start("127.0.0.1", 0, [](HttpRequest request) {
        return HttpAnswer{std::stoi(request.head.target.substr(1)), "text/plain", "x"};
    });
    ASSERT_NE(server, nullptr);
    for (const auto& [status, phrase] : phrases) {
        EXPECT_EQ(HttpStatusText(status), phrase);
        if (status == 100) continue;  // never a final answer
        const std::string reply = Get(server->Port(), "/" + std::to_string(status));
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")),
                  "HTTP/1.1 " + std::to_string(status) + " " + std::string(phrase));
        // Whoever answers 503 tells when to come back.
        EXPECT_EQ(reply.find("\r\nRetry-After: 5\r\n") != std::string::npos, status == 503)
            << status;
    }
    EXPECT_EQ(HttpStatusText(299), "");

    HttpServerOptions options;
    options.maxBodyBytes = 10;
    auto refusing = EchoServer(options);
    const int port = refusing->Port();
    const std::pair<std::string, std::string_view> refusals[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"BREW /pot HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& [request, line] : refusals) {
        const std::string reply = Exchange(port, request);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), line);
    }
}

// "Expect: 100-continue": the interim answer before a body that will be read, the final one
// at once (and no interim) for a body that will not.
TEST(HttpServer, AnswersExpectContinueBeforeTheBodyOrRefusesAtOnce) {
    ByteBudget budget(100);
    auto held = budget.Reserve(60);  // another request's body, being received
    ASSERT_TRUE(held);
    HttpServerOptions options;
    options.maxBodyBytes = 50;
    options.bodyBudget = &budget;
    auto server = EchoServer(options);
    struct Case {
        const char* name;
        std::string head;
        std::string_view first;  // the first line sent before any body
    };
    const std::string post = "POST /p HTTP/1.1\r\n";
    const Case cases[] = {
        {"acceptable", post + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n",
         "HTTP/1.1 100 Continue"},
        {"any case", post + "expect: 100-Continue\r\nContent-Length: 3\r\n\r\n",
         "HTTP/1.1 100 Continue"},
        {"past the length bound", post + "Expect: 100-continue\r\nContent-Length: 51\r\n\r\n",
         "HTTP/1.1 413 Content Too Large"},
        {"past the budget left", post + "Expect: 100-continue\r\nContent-Length: 41\r\n\r\n",
         "HTTP/1.1 503 Service Unavailable"},
        {"another expectation", post + "Expect: 200-ok\r\nContent-Length: 3\r\n\r\n",
         "HTTP/1.1 417 Expectation Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = Connect(server->Port());
        Send(fd, c.head);
        ASSERT_TRUE(WaitFor([&] { return !StatusLineNow(fd).empty(); }));
        EXPECT_EQ(StatusLineNow(fd), c.first);
        if (c.first == "HTTP/1.1 100 Continue") {
            Send(fd, "xyz");
            const std::string reply = ReadToEnd(fd);
            EXPECT_EQ(reply.substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
            EXPECT_EQ(reply.substr(25, reply.find("\r\n", 25) - 25), "HTTP/1.1 200 OK");
            EXPECT_EQ(reply.substr(reply.size() - 5), "/pxyz");
        } else {
            EXPECT_EQ(ReadToEnd(fd).find("100 Continue"), std::string::npos);
        }
        ::close(fd);
    }
    // A body sent with its head needs no interim answer.
    const std::string whole =
        Exchange(server->Port(), post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_EQ(whole.substr(0, whole.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(budget.Used(), 60u);  // every body's bytes given back
}

// Bodies hold their announced length against the shared budget from the head on, so stalled
// uploads cannot pass it: the extra ones are refused before a byte of them is read, and the
// bytes come back when a body is answered or its client leaves.
TEST(HttpServer, BodiesBeingReceivedStayWithinTheBudget) {
    ByteBudget budget(1000);
    HttpServerOptions options;
    options.maxBodyBytes = 100000;
    options.bodyBudget = &budget;
    auto server = EchoServer(options);
    const auto post = [&](std::size_t length) {
        const int fd = Connect(server->Port());
        Send(fd, "POST /u HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
        Send(fd, std::string(length / 2, 'b'));  // half, then it stalls
        return fd;
    };
    std::vector<int> stalled;
    for (int i = 0; i < 10; ++i) stalled.push_back(post(300));
    ASSERT_TRUE(WaitFor([&] {
        std::size_t answered = 0;
        for (const int fd : stalled) answered += StatusLineNow(fd).empty() ? 0 : 1;
        return answered == 7;
    }));
    EXPECT_EQ(budget.Used(), 900u);
    EXPECT_LE(budget.Peak(), budget.Limit());
    std::vector<int> refused;
    for (const int fd : stalled) {
        if (StatusLineNow(fd).empty()) continue;
        refused.push_back(fd);
        const std::string reply = ReadToEnd(fd);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
        EXPECT_NE(reply.find("\r\nRetry-After: 5\r\n"), std::string::npos);
    }
    // A body larger than the whole budget could never be taken: 413, not "try again".
    const std::string tooLarge =
        Exchange(server->Port(), "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n");
    EXPECT_EQ(tooLarge.substr(0, 12), "HTTP/1.1 413");
    // What is left is there for a body that fits, and given back once it is answered.
    const std::string fits = Exchange(
        server->Port(), "POST /f HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'c'));
    EXPECT_EQ(fits.substr(0, 15), "HTTP/1.1 200 OK");
    for (const int fd : stalled) ::close(fd);
    EXPECT_TRUE(WaitFor([&] { return budget.Used() == 0; }));
    EXPECT_EQ(budget.Peak(), 1000u);
}

// A body that does not come in time is answered 408 and its bytes go back to the budget.
TEST(HttpServer, ABodyTooSlowIsAnsweredAndGivesItsBytesBack) {
    ByteBudget budget(100);
    HttpServerOptions options;
    options.maxBodyBytes = 100;
    options.bodyBudget = &budget;
    options.bodyTimeout = 200ms;
    auto server = EchoServer(options);
    const int fd = Connect(server->Port());
    Send(fd, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    const std::string reply = ReadToEnd(fd);
    ::close(fd);
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 408 Request Timeout");
    // The hold is dropped with the connection, which may come just after the reply is sent.
    EXPECT_TRUE(WaitFor([&] { return budget.Used() == 0; }));
    EXPECT_EQ(budget.Peak(), 10u);
}

// One peer that holds thousands of connections gets its share of the pending slots; another
// peer is answered while all of that peer's admitted connections are still waiting.
TEST(HttpServer, OnePeerCannotHoldThePendingSlotsOthersNeed) {
    constexpr std::size_t kHeld = 2000;
    RaiseDescriptorLimit(2 * kHeld + 64);
    HttpServerOptions options;
    options.headTimeout = 60s;  // the held connections would keep their slots past the test
    options.maxPendingConnections = 256;
    options.maxPendingPerPeer = 16;
    auto server = EchoServer(options);
    std::vector<int> held;
    for (std::size_t i = 0; i < kHeld; ++i) held.push_back(Connect(server->Port(), true));

    const int other = Connect(server->Port(), false, "127.0.0.2");
    Send(other, "GET /other HTTP/1.0\r\n\r\n");
    const std::string reply = ReadToEnd(other, 10s);
    ::close(other);
    EXPECT_EQ(reply.substr(reply.size() - 6), "/other");

    std::size_t refused = 0;
    std::size_t waiting = 0;
    ASSERT_TRUE(WaitFor([&] {
        refused = waiting = 0;
        for (const int fd : held) {
            const std::string line = StatusLineNow(fd);
            refused += line == "HTTP/1.1 503 Service Unavailable" ? 1 : 0;
            waiting += line.empty() ? 1 : 0;
        }
        return refused == kHeld - 16;
    }));
    EXPECT_EQ(waiting, 16u);
    for (const int fd : held) ::close(fd);
}

// A request handed to a worker no longer counts as pending: a peer's cap limits connections
// still sending, not the requests it made before.
TEST(HttpServer, AnsweredRequestsFreeTheirPeersPendingSlots) {
    HttpServerOptions options;
    options.maxPendingPerPeer = 2;
    auto server = EchoServer(options);
    for (int i = 0; i < 6; ++i) {
        const std::string reply = Get(server->Port(), "/r" + std::to_string(i));
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK") << i;
    }
}

TEST(HttpServer, StopFreesThePortAndIsIdempotent) {
    auto server = EchoServer();
    const int port = server->Port();
    const int waiting = Connect(port);  // a connection still sending its head
    Send(waiting, "GET / HT");
    EXPECT_EQ(HttpServer::Start("127.0.0.1", port, {}), nullptr);  // busy
    server->Stop();
    server->Stop();
    EXPECT_EQ(ReadToEnd(waiting), "");
    ::close(waiting);
    EXPECT_NE(HttpServer::Start("127.0.0.1", port, {}), nullptr);
}

}  // namespace
