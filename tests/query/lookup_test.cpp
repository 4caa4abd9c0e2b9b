/*
 * Tests ServiceLookup, which asks an HTTP service for one figure of one address and turns the
 * reply into a cell. Requests are checked on the wire through LoopbackServer or an httplib server.
 * Replies are checked through DecodeReply, CellText and CellAnswer, whose text, reason and origin
 * come from the body and the X-Zarkel-Reason and X-Zarkel-Source headers. The ServiceHosts classes
 * here choose the host for each lookup and collect the hosts that gave nothing.
 */
#include "query/lookup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "platform/encoding.h"
#include "query/query_run.h"
#include "query/run_fakes.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Returns a std::string holding the same UTF-8 bytes as the u8 literal.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

const FigureKind& Title() {
    return KindOf(Figure::kSiteTitle);
}

class LookupTest : public ::testing::Test {
  protected:
    // Proxy variables are cleared so each test's requests go straight to its loopback server.
    void SetUp() override {
        for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }
};

TEST_F(LookupTest, UrlIsHostPathKindAddressAndTag) {
    // BuildLookupUrl leaves the address raw, spaces, # and control bytes included; the last field
    // is the kind's own tag. The wire request is escaped later, as AddressesNeverReachTheWireRaw
    // shows.
    EXPECT_EQ(BuildLookupUrl("svc:8080", kFigureKinds[0], "www.example.com"),
              "http://svc:8080/get.php?baidupr&www.example.com&61038");
    EXPECT_EQ(BuildLookupUrl("svc", kFigureKinds[11], ""), "http://svc/get.php?haosousl&&48061");
    EXPECT_EQ(BuildLookupUrl("svc", Title(), " a#b\r\n\xB0"),
              "http://svc/get.php?title& a#b\r\n\xB0&52610");
}

TEST_F(LookupTest, DecodingAndTheFailMark) {
    // The cell is the Text form of the reply, the encoding that Gb18030ToUtf8 converts back
    // further down.
    struct Case {
        const char* name;
        std::string reply;
        Text cell;
    };
    // Only an exact "-1" becomes the fail cell; any extra byte makes it plain text. A reply must
    // be valid UTF-8 to its very end, even past a zero byte, and is then cut at its first zero
    // byte.
    const Case cases[] = {
        {"fail value", "-1", "\xA1\xC1"},
        {"fail value with a line break", "-1\r\n", "-1\r\n"},
        {"fail value with a blank", " -1", " -1"},
        {"a number", "-10", "-10"},
        {"empty", "", ""},
        {"GBK bytes are no UTF-8", "\xCD\xF8\xD5\xBE", ""},
        {"one bad byte spoils the reply", Utf8(u8"网站") + "\xFF", ""},
        {"Chinese title", Utf8(u8"网站标题 - 首页"), "网站标题 - 首页"},
        {"the service's answer words", Utf8(u8"未配置"), "未配置"},
        {"zero byte ends the text", std::string("12\0 34", 6), "12"},
        {"bad bytes after a zero byte still spoil it", std::string("12\0\xFF", 4), ""},
        {"control and DEL bytes pass", "\x01\t\x7F", "\x01\t\x7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellText(DecodeReply(c.reply)), c.cell) << c.name;
    }
}

// Whatever bytes come back, the cell is empty or exactly the reply's text up to a zero byte.
TEST_F(LookupTest, AnyReplyDecodesWholeOrNotAtAll) {
    // The fixed seed makes the 5000 random replies the same on every run.
    std::mt19937 random(65001);
    std::uniform_int_distribution<int> length(1, 16);
    // The pieces mix valid UTF-8 sequences of one to four bytes, a lone continuation byte, a cut
    // sequence, an invalid byte, a zero byte, the fail value and a line break.
    const std::string pieces[] = {"a",        "-1",           std::string(1, '\0'),
                                  "\xC3\xA9", "\xE7\xBD\x91", "\xF0\x9F\x98\x80",
                                  "\x80",     "\xE7\xBD",     "\xFF",
                                  "\r\n"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int i = 0; i < 5000; ++i) {
        std::string reply;
        for (int n = length(random); n > 0; --n) reply += pieces[pick(random)];
        const Text text = DecodeReply(reply);
        // Any reply may give an empty text. A non-empty text must convert back to exactly the
        // reply up to its first zero byte.
        if (!text.empty()) {
            ASSERT_EQ(Gb18030ToUtf8(text), reply.substr(0, reply.find('\0'))) << i;
        }
    }
}

// The service's side of every metric: the twelve requests as they arrive on the wire.
TEST_F(LookupTest, EveryMetricSendsItsKindAndTag) {
    // Every request gets "-1", so each lookup yields the fail mark; only the request lines matter
    // here.
    LoopbackServer server(LoopbackServer::Reply(LoopbackServer::HttpReply("-1")));
    ServiceLookup lookup(server.host());
    MetricLookup& metrics = lookup;
    for (const FigureKind& figure : kFigureKinds) {
        EXPECT_EQ(metrics.LookupMetric(figure, "www.example.com"), "×") << figure.kind;
    }
    const std::vector<std::string> requests = server.Requests();
    // Exactly one request per kind is expected, in kFigureKinds order.
    ASSERT_EQ(requests.size(), kFigureKinds.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FigureKind& figure = kFigureKinds[i];
        EXPECT_EQ(requests[i],
                  server.ExpectedRequestHead("/get.php?" + std::string(figure.kind) +
                                             "&www.example.com&" + std::string(figure.tag)));
    }
}

TEST_F(LookupTest, AddressesNeverReachTheWireRaw) {
    struct Case {
        Text address;
        std::string requestLine;
    };
    // A # cuts off the rest of the address and the tag as well. Other bytes are percent-escaped
    // with / kept, so a CR LF in an address cannot end the request line. The Chinese address is
    // escaped in its Text bytes, not in UTF-8.
    const Case cases[] = {
        {"www.example.com#top", "GET /get.php?title&www.example.com HTTP/1.0"},
        {"", "GET /get.php?title&&52610 HTTP/1.0"},
        {"a b", "GET /get.php?title&a%20b&52610 HTTP/1.0"},
        {"a\nb", "GET /get.php?title&a%0Ab&52610 HTTP/1.0"},
        {"a\r\n\r\nGET / HTTP/1.0",
         "GET /get.php?title&a%0D%0A%0D%0AGET%20/%20HTTP/1.0&52610 HTTP/1.0"},
        {"网站.cn", "GET /get.php?title&%CD%F8%D5%BE.cn&52610 HTTP/1.0"},
    };
    LoopbackServer server(LoopbackServer::Reply(LoopbackServer::HttpReply("1")));
    ServiceLookup lookup(server.host());
    for (const auto& c : cases) {
        EXPECT_EQ(lookup.LookupMetric(Title(), c.address), "1") << c.requestLine;
        // Only the request line is compared, the part before the first CR LF.
        const std::string head = server.Requests().back();
        EXPECT_EQ(head.substr(0, head.find("\r\n")), c.requestLine);
    }
    // Each address, the one with # included, caused exactly one request.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

// A real HTTP server that answers each address with a scripted reply.
class ScriptedService final {
  public:
    struct Answer {
        int status;
        std::string body;
        std::string location;
    };

    // Answers are keyed by the text between the first and the last & of the query; an unknown key
    // gets status 500.
    explicit ScriptedService(std::map<std::string, Answer> answers)
        : m_answers(std::move(answers)) {
        m_server.Get(
            "/get.php", [this](const httplib::Request& request, httplib::Response& response) {
                // For /get.php?title&gbk&52610 the query is title&gbk&52610: from is 6, the last &
                // is at 9, so the key is gbk.
                const std::string query = request.target.substr(request.target.find('?') + 1);
                const std::size_t from = query.find('&') + 1;
                const auto found = m_answers.find(query.substr(from, query.rfind('&') - from));
                if (found == m_answers.end()) {
                    response.status = 500;
                    return;
                }
                response.status = found->second.status;
                if (!found->second.location.empty()) {
                    response.set_header("Location", found->second.location);
                }
                response.set_content(found->second.body, "text/html; charset=utf-8");
            });
        // The port is bound before the thread starts, so host() names a bound port once the
        // constructor returns. listen_after_bind then serves on the thread until stop().
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() makes listen_after_bind return; without it the join would hang.
    ~ScriptedService() {
        m_server.stop();
        m_thread.join();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

  private:
    std::map<std::string, Answer> m_answers;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(LookupTest, RepliesOfARealServerBecomeCells) {
    const std::string page = "<html><body><h1>404 Not Found</h1></body></html>\r\n";
    ScriptedService service({
        {"failed", {200, "-1", ""}},
        {"failed-line", {200, "-1\r\n", ""}},
        {"empty", {200, "", ""}},
        {"gbk", {200, "\xCD\xF8\xD5\xBE", ""}},
        {"title", {200, Utf8(u8"网站标题"), ""}},
        {"zero",
         {200,
          std::string("7\0"
                      "8",
                      3),
          ""}},
        {"missing", {404, page, ""}},
        {"moved", {302, "moved", "/get.php?title&title&52610"}},
    });
    // A 404 page still becomes the cell, and the 302 is followed to the title answer. A GBK body
    // gives an empty cell, and the zero byte cuts 7\0 8 down to 7.
    const std::pair<Text, Text> cells[] = {
        {"failed", "×"},   {"failed-line", "-1\r\n"}, {"empty", ""},
        {"gbk", ""},       {"title", "网站标题"},     {"zero", "7"},
        {"missing", page}, {"moved", "网站标题"},
    };
    ServiceLookup lookup(service.host());
    for (const auto& [address, cell] : cells) {
        EXPECT_EQ(lookup.LookupMetric(Title(), address), cell) << address;
    }
}

// The service's reason for a "-1" comes in a header; it goes with the fail mark only, and a
// word this side does not know, or an overlong value, gives none.
TEST_F(LookupTest, TheReasonHeaderGoesWithAFailMark) {
    // The header name matches in any letter case and spaces around the value are trimmed. An
    // unknown word, a value padded with 100 spaces, or a reason beside a figure other than -1 all
    // give no reason.
    const struct {
        const char* address;
        std::string head;
        std::string body;
        Text cell;
        std::optional<FailureReason> reason;
    } cases[] = {
        {"down", "X-Zarkel-Reason: unreachable\r\n", "-1", "×", FailureReason::kUnreachable},
        {"captcha", "x-zarkel-reason: blocked\r\n", "-1", "×", FailureReason::kBlocked},
        {"list", "X-Zarkel-Reason:  rank-list-missing \r\n", "-1", "×",
         FailureReason::kRankListMissing},
        {"key", "X-Zarkel-Reason: key-refused\r\n", "-1", "×", FailureReason::kKeyRefused},
        {"junk", "X-Zarkel-Reason: not-a-host\r\n", "-1", "×", FailureReason::kNotAHost},
        {"silent", "", "-1", "×", std::nullopt},
        {"newer", "X-Zarkel-Reason: solar-flare\r\n", "-1", "×", std::nullopt},
        {"long", "X-Zarkel-Reason: unreachable" + std::string(100, ' ') + "x\r\n", "-1", "×",
         std::nullopt},
        {"figure", "X-Zarkel-Reason: unreachable\r\n", "12", "12", std::nullopt},
    };
    // Picks the case whose address appears between & marks in the request and sends its header and
    // body. Content-Length matches the body exactly.
    LoopbackServer server([&cases](LoopbackServer::Connection& connection) {
        for (const auto& c : cases) {
            if (connection.request().find(std::string("&") + c.address + "&") ==
                std::string::npos) {
                continue;
            }
            connection.Send("HTTP/1.0 200 OK\r\n" + c.head + "Content-Length: " +
                            std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
            break;
        }
        connection.Finish();
    });
    ServiceLookup lookup(server.host());
    for (const auto& c : cases) {
        const CellAnswer answer = lookup.LookupCell(Title(), c.address);
        EXPECT_EQ(answer.text, c.cell) << c.address;
        EXPECT_EQ(answer.reason, c.reason) << c.address;
    }
}

// Where a figure came from comes in its own header beside the reason; it goes with a figure
// only, and a value out of form gives none.
TEST_F(LookupTest, TheSourceHeaderGoesWithAFigure) {
    // A detail of exactly kOriginDetailLimit characters is still accepted; one more character
    // makes the header out of form, as the overlong case shows.
    const std::string longHost(kOriginDetailLimit, 'h');
    const struct {
        const char* address;
        std::string head;
        std::string body;
        std::optional<FigureOrigin> origin;
    } cases[] = {
        {"engine", "X-Zarkel-Source: engine=www.baidu.com;estimate\r\n", "12",
         FigureOrigin{OriginKind::kEnginePage, "www.baidu.com", true}},
        {"both", "X-Zarkel-Reason: blocked\r\nx-zarkel-source: whois=whois.nic.tn\r\n",
         "2001-05-09", FigureOrigin{OriginKind::kWhois, "whois.nic.tn", false}},
        {"longest", "X-Zarkel-Source: rdap=" + longHost + "\r\n", "2001-05-09",
         FigureOrigin{OriginKind::kRdap, longHost, false}},
        {"failed", "X-Zarkel-Source: dns\r\n", "-1", std::nullopt},
        {"newer", "X-Zarkel-Source: satellite=x\r\n", "12", std::nullopt},
        {"broken", "X-Zarkel-Source: provider=a%2\r\n", "12", std::nullopt},
        {"overlong", "X-Zarkel-Source: rdap=" + longHost + "h\r\n", "12", std::nullopt},
        {"silent", "", "12", std::nullopt},
    };
    LoopbackServer server([&cases](LoopbackServer::Connection& connection) {
        for (const auto& c : cases) {
            if (connection.request().find(std::string("&") + c.address + "&") ==
                std::string::npos) {
                continue;
            }
            connection.Send("HTTP/1.0 200 OK\r\n" + c.head + "Content-Length: " +
                            std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
            break;
        }
        connection.Finish();
    });
    ServiceLookup lookup(server.host());
    for (const auto& c : cases) {
        const CellAnswer answer = lookup.LookupCell(Title(), c.address);
        EXPECT_EQ(answer.origin, c.origin) << c.address;
    }
}

TEST_F(LookupTest, NoUsableReplyLeavesTheCellEmpty) {
    // Short limits keep the refused and silent cases quick.
    const FetchLimits quick{1s, 300ms};
    ServiceLookup refused("127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()), quick);
    EXPECT_EQ(refused.LookupMetric(Title(), "a"), "");

    LoopbackServer silent(LoopbackServer::Silent());
    EXPECT_EQ(ServiceLookup(silent.host(), quick).LookupMetric(Title(), "a"), "");

    // The connection is reset before the promised 50 bytes arrive, yet the bytes that did arrive
    // still become the cell.
    LoopbackServer reset(LoopbackServer::ResetAfter(
        "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n" + Utf8(u8"标题")));
    EXPECT_EQ(ServiceLookup(reset.host()).LookupMetric(Title(), "a"), "标题");

    // A body one byte over maxBytes yields an empty cell, not a cut one.
    LoopbackServer huge(LoopbackServer::Reply(
        LoopbackServer::HttpReply(std::string(FetchLimits{}.maxBytes + 1, '1'))));
    EXPECT_EQ(ServiceLookup(huge.host()).LookupMetric(Title(), "a"), "");

    // With an empty host nothing is sent and the cell is empty.
    EXPECT_EQ(ServiceLookup("").LookupMetric(Title(), "a"), "");
}

// A service that does not know plans answers 404: the run is told nothing more and goes on
// exactly as before, one GET per ticked figure per host in order.
TEST_F(LookupTest, ARunAgainstAServiceWithoutPlansIsUnchanged) {
    std::mutex mutex;
    std::vector<std::string> seen;
    httplib::Server server;
    // Every request is logged here, the POST /plan that has no route included. Returning Unhandled
    // lets routing go on, so httplib answers /plan with 404.
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex);
        seen.push_back(request.method + " " + request.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/get.php", [](const httplib::Request& request, httplib::Response& response) {
        const std::string query = request.target.substr(request.target.find('?') + 1);
        // The body echoes kind&address, so each cell shows which request filled it.
        response.set_content(query.substr(0, query.rfind('&')), "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    TempDir dir;
    AddressFile file(dir.path());
    ASSERT_TRUE(WriteWholeFile(file.Path(), "a.com\r\nb.com"));
    FakeRunWindow window;
    window.Put(RunWindow::Control::CountLabel, "2");
    // The ticked columns 4 and 7 are asked as ip and title, as the expected requests show.
    window.Tick({4, 7});
    ServiceLookup lookup("127.0.0.1:" + std::to_string(port));
    // The rows and the log are checked once Run returns and the server is stopped.
    QueryRun(window, file, lookup, [] {}).Run();
    server.stop();
    thread.join();

    using Row = FakeRunWindow::Row;
    Row a{"a.com"};
    a[4] = "ip&a.com";
    a[7] = "title&a.com";
    Row b{"b.com"};
    b[4] = "ip&b.com";
    b[7] = "title&b.com";
    EXPECT_EQ(window.Rows(), (std::vector<Row>{a, b}));
    // The plan POST comes first, then one GET per ticked figure per host, in address order.
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "POST /plan", "GET /get.php?ip&a.com&30472", "GET /get.php?title&a.com&52610",
                  "GET /get.php?ip&b.com&30472", "GET /get.php?title&b.com&52610"}));
}

// Hosts handed out in turn, with the hosts that were reported as giving nothing.
class ScriptedHosts final : public ServiceHosts {
  public:
    // CurrentHost uses at(), so a lookup past the scripted list throws instead of reading beyond
    // it.
    explicit ScriptedHosts(std::vector<Text> hosts) : m_hosts(std::move(hosts)) {}
    Text CurrentHost() override { return m_hosts.at(m_next++); }
    void NoReplyFrom(const Text& host) override { silent.push_back(host); }
    std::vector<Text> silent;

  private:
    std::vector<Text> m_hosts;
    std::size_t m_next = 0;
};

// The host is asked for each lookup; only a lookup that got nothing at all is reported, so a
// service run by the program is checked then and not after every "-1".
TEST_F(LookupTest, EachLookupAsksForTheHostAndReportsOneThatGaveNothing) {
    LoopbackServer failing(LoopbackServer::Reply(LoopbackServer::HttpReply("-1")));
    LoopbackServer titled(LoopbackServer::Reply(LoopbackServer::HttpReply(Utf8(u8"标题"))));
    LoopbackServer broken(LoopbackServer::ResetAfter(""));
    // The empty host in third place sends nothing and is not reported. Only the reset server,
    // which gave no reply at all, ends up in silent.
    ScriptedHosts hosts({failing.host(), titled.host(), "", broken.host()});
    ServiceLookup lookup(hosts);
    EXPECT_EQ(lookup.LookupMetric(Title(), "a"), "×");
    EXPECT_EQ(lookup.LookupMetric(Title(), "a"), "标题");
    EXPECT_EQ(lookup.LookupMetric(Title(), "a"), "");  // no host: nothing is sent
    EXPECT_EQ(lookup.LookupMetric(Title(), "a"), "");
    EXPECT_EQ(hosts.silent, std::vector<Text>{broken.host()});
    // Only the failing and titled servers saw a request, one each.
    EXPECT_EQ(failing.Requests().size() + titled.Requests().size(), 2u);
}

}  // namespace

namespace {

// Hosts in turn, with the token the services want.
class GuardedHosts final : public ServiceHosts {
  public:
    // Host rotation and no-reply reports go to ServiceHostList; this class adds the bearer token
    // the lookup sends.
    GuardedHosts(std::vector<Text> hosts, std::string token)
        : m_list(std::move(hosts)), m_token(std::move(token)) {}
    Text CurrentHost() override { return m_list.CurrentHost(); }
    void NoReplyFrom(const Text& host) override { m_list.NoReplyFrom(host); }
    std::size_t HostCount() override { return m_list.HostCount(); }
    std::string BearerToken() override { return m_token; }

  private:
    ServiceHostList m_list;
    std::string m_token;
};

// Two services, one of them stopped: every lookup is answered by the other, which sees the
// token in each request; the stopped one is passed over after its first refusal.
TEST_F(LookupTest, SeveralServicesSkipOneThatRefuses) {
    // UnusedPort gives a port nothing listens on, so connecting there is refused.
    const std::string stopped = "127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort());
    LoopbackServer running(LoopbackServer::Reply(LoopbackServer::HttpReply("7")));
    GuardedHosts hosts({stopped, running.host()}, "tok-1");
    ServiceLookup lookup(hosts);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lookup.LookupMetric(Title(), "a.example"), "7") << i;
    const std::vector<std::string> requests = running.Requests();
    // All six requests reached the running server, so none of the six lookups was left to the
    // stopped host.
    ASSERT_EQ(requests.size(), 6u);
    for (const std::string& head : requests) {
        // The token must appear in each request as a full Authorization: Bearer header line.
        EXPECT_NE(head.find("\r\nAuthorization: Bearer tok-1\r\n"), std::string::npos) << head;
    }
}

// A refusal is no figure: the body of a 401 or 503 never becomes a cell.
TEST_F(LookupTest, RefusalsGiveEmptyCells) {
    // Both statuses, each with the body Unauthorized, must give an empty text and no reason.
    for (const char* status : {"401 Unauthorized", "503 Service Unavailable"}) {
        LoopbackServer server(
            LoopbackServer::Reply(LoopbackServer::HttpReply("Unauthorized", status)));
        ServiceLookup lookup(server.host());
        const CellAnswer answer = lookup.LookupCell(Title(), "a.example");
        EXPECT_EQ(answer.text, "") << status;
        EXPECT_FALSE(answer.reason.has_value()) << status;
    }
}

}  // namespace
