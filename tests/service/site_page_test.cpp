// The title and outbound-link figures, read from fake sites on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "common/utf8.h"
#include "platform/encoding.h"
#include "service/service_fixture.h"

namespace {

// Each test gets its own service, and every fake site made through Site lives in m_sites until the
// fixture is torn down.
class SitePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests never collide on a fixed one.
        m_service = LookupService::Start(LoopbackSettings(), "127.0.0.1", 0);
        ASSERT_NE(m_service, nullptr);
    }

    // Serves `body` at "/" with `contentType` on a new fake site; returns its address.
    std::string Site(const std::string& body, const std::string& contentType) {
        // Holding each FakeWeb through a unique_ptr keeps it at a fixed address when the vector
        // grows. emplace_back returns the new element for use right away.
        auto& site = *m_sites.emplace_back(std::make_unique<FakeWeb>());
        site.server().Get(
            "/", [body, contentType](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, contentType);
            });
        site.Start();
        return site.HostPort();
    }

    std::vector<std::unique_ptr<FakeWeb>> m_sites;
    // Declared after m_sites, so it is destroyed first, before the sites it may still be reading
    // from.
    std::unique_ptr<LookupService> m_service;
};

// Encodes UTF-8 test text as GB18030, a superset of GBK and GB2312, so one helper serves every
// Chinese charset case below.
std::string Gbk(const std::string& utf8) {
    return *Utf8ToGb18030(utf8);
}

TEST_F(SitePageTest, TitleInEveryCharsetComesBackAsUtf8) {
    const std::string news = U8(u8"新浪网 – 新闻中心");
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
    };
    // Each page holds the same title under a different encoding or declaration, and the answer
    // must be that title in UTF-8 every time. The last two rows show that undeclared GBK is still
    // read right, and that a charset in the Content-Type header wins over a meta tag naming UTF-8.
    const Case cases[] = {
        {"GBK named by the header", Gbk("<title>" + news + "</title>"), "text/html; charset=GBK"},
        {"GB2312 named by a meta tag",
         Gbk("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
             "<title>" +
             news + "</title>"),
         "text/html"},
        {"GB18030 named by meta charset",
         Gbk("<meta charset='gb18030'><title>" + news + "</title>"), "text/html"},
        {"UTF-8 marked by a BOM", "\xEF\xBB\xBF<title>" + news + "</title>", "text/html"},
        {"UTF-8 named by the header", "<title>" + news + "</title>", "text/html; charset=utf-8"},
        {"undeclared GBK", Gbk("<title>" + news + "</title>"), "text/html"},
        {"header wins over meta", Gbk("<meta charset=utf-8><title>" + news + "</title>"),
         "text/html; charset=gbk"},
    };
    for (const Case& c : cases) {
        // A new site per row gives each row its own address.
        EXPECT_EQ(Ask(*m_service, "title", Site(c.body, c.contentType)), news) << c.what;
    }
}

TEST_F(SitePageTest, TitleIsTheFirstWithEntitiesDecodedAndBlanksCollapsed) {
    struct Case {
        std::string body;
        std::string title;
    };
    // Rows check named, decimal and hex entities, and blank runs collapsed and trimmed while
    // U+00A0 and full-width U+3000 spaces stay. Only the first real title counts; ones in comments
    // or script are ignored. Control bytes add nothing. An unknown entity is left as written and
    // &#0; becomes U+FFFD. In the last row, F4 90 80 80 gives four U+FFFD, ED A0 80 three, F8 and
    // its four bytes five, and the truncated F0 9F 98 one.
    const Case cases[] = {
        {"<TITLE>\n   Tom &amp; Jerry&nbsp;&#8211; &#x4E2D;&quot;1&quot;\t</TITLE>",
         U8(u8"Tom & Jerry\u00A0– 中\"1\"")},
        {"<!-- <title>old</title> --><title lang=en>New</title><title>Second</title>", "New"},
        {"<script>var t = '<title>fake</title>';</script><title>Real</title>", "Real"},
        {U8(u8"<title>\u3000全角\u3000空格 \r\n\f</title>"), U8(u8"\u3000全角\u3000空格")},
        {"<title>a\x01\x7F\x0B b</title>", "a b"},
        {"<title>a &unknown; &#0; b</title>", U8(u8"a &unknown; \uFFFD b")},
        // past U+10FFFF, a surrogate and a 5-byte form: replaced as a browser decodes them
        {"<title>a\xF4\x90\x80\x80"
         "b\xED\xA0\x80"
         "c\xF8\x88\x80\x80\x80"
         "d\xF0\x9F\x98</title>",
         U8(u8"a\uFFFD\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDd"
            u8"\uFFFD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(*m_service, "title", Site(c.body, "text/html; charset=utf-8")), c.title)
            << c.body;
    }
}

TEST_F(SitePageTest, PagesWithoutUsableTitleAnswerMinusOne) {
    // A page without a title or with only blanks in it answers -1.
    EXPECT_EQ(Ask(*m_service, "title", Site("<p>no title here</p>", "text/html")), "-1");
    EXPECT_EQ(Ask(*m_service, "title", Site("<title>  </title>", "text/html")), "-1");
    FakeWeb missing;
    missing.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        // The 404 body carries a title, so the -1 shows the status decides, not the body.
        response.status = 404;
        response.set_content("<title>404 Not Found</title>", "text/html");
    });
    missing.Start();
    EXPECT_EQ(Ask(*m_service, "title", missing.HostPort()), "-1");
    // Nothing listens on port 9 of loopback.
    EXPECT_EQ(Ask(*m_service, "title", "127.0.0.1:9"), "-1");
    EXPECT_EQ(Ask(*m_service, "daochu", "127.0.0.1:9"), "-1");
}

TEST_F(SitePageTest, FollowsAtMostFiveRedirects) {
    FakeWeb site;
    site.server().Get(R"(/hop/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                          // matches[1] is the route's digit group: the number of redirects still
                          // to go.
                          const int left = std::stoi(request.matches[1]);
                          if (left == 0) {
                              response.set_content("<title>Arrived</title>", "text/html");
                          } else {
                              response.set_redirect("/hop/" + std::to_string(left - 1));
                          }
                      });
    site.server().Get("/", [](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        // One server serves both chains, and the Host header tells which name the service was
        // asked for. Via localhost, "/" leads to hop 4 and then down to 0, which is five
        // redirects, and that passes. Via HostPort it starts at hop 5, making six redirects, one
        // over the limit.
        response.set_redirect(host.rfind("localhost", 0) == 0 ? "/hop/4" : "/hop/5");
    });
    site.Start();
    // "/" plus four hops: five redirects.
    EXPECT_EQ(Ask(*m_service, "title", "localhost:" + std::to_string(site.port())), "Arrived");
    // "/" plus five hops: six.
    EXPECT_EQ(Ask(*m_service, "title", site.HostPort()), "-1");
}

TEST_F(SitePageTest, PageOverTheCapIsNotReadFurther) {
    // Declared before the site, so they outlive its serving threads.
    std::atomic<bool> cutOff = false;
    const std::string chunk(64 * 1024, 'x');
    FakeWeb site;
    // An endless page without a length: only the service's cap ends it.
    site.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/html", [&, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                if (sent >= 64u * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                // The title is in the first chunk, so a -1 answer shows the page was refused for
                // its size, not for lacking a title.
                const std::string piece = sent == 0 ? "<title>Huge</title>" + chunk : chunk;
                // A failed write means the client closed the connection. cutOff records that the
                // service stopped reading rather than draining the stream.
                if (!sink.write(piece.data(), piece.size())) {
                    cutOff = true;
                    return false;
                }
                sent += piece.size();
                return true;
            });
    });
    // A page that announces its size over the cap.
    site.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
        // This page is 3 MiB with a declared length, and it is refused for its size although its
        // title comes first.
        response.set_content("<title>Big</title>" + std::string(3 * 1024 * 1024, ' '), "text/html");
    });
    site.server().Get("/near", [](const httplib::Request&, httplib::Response& response) {
        // Just under 2 MiB, with the title in the last bytes. The expected "Near" shows a page of
        // this size is read to its end.
        response.set_content(std::string(2 * 1024 * 1024 - 100, ' ') + "<title>Near</title>",
                             "text/html");
    });
    site.Start();
    EXPECT_EQ(Ask(*m_service, "title", site.HostPort()), "-1");
    EXPECT_EQ(Ask(*m_service, "daochu", site.HostPort()), "-1");
    // Waits for the provider to see a failed write, which proves the service dropped the
    // connection instead of reading on.
    EXPECT_TRUE(WaitUntil([&] { return cutOff.load(); }));

    FakeWeb redirecting;
    redirecting.server().Get("/", [&site](const httplib::Request&, httplib::Response& response) {
        // Reaching /big through a redirect checks that the size cap also holds on the page a
        // redirect lands on.
        response.set_redirect(site.Url("/big"));
    });
    redirecting.Start();
    EXPECT_EQ(Ask(*m_service, "title", redirecting.HostPort()), "-1");

    FakeWeb near;
    near.server().Get("/", [&site](const httplib::Request&, httplib::Response& response) {
        // The same path to /near shows that a redirected page just under the cap is still read
        // whole.
        response.set_redirect(site.Url("/near"));
    });
    near.Start();
    EXPECT_EQ(Ask(*m_service, "title", near.HostPort()), "Near");
}

TEST_F(SitePageTest, CountsDistinctLinkTargetsOnOtherHosts) {
    const std::string page = R"html(<title>Links</title>
        <a href="/about">relative</a>
        <a href="http://127.0.0.1/self">own host</a>
        <a href="http://www.127.0.0.1/self">own host behind www.</a>
        <a href="https://Example.com/a">1</a>
        <a href="http://example.com/a#top">same target as 1</a>
        <a href="//example.com/b?x=1&amp;y=2">2</a>
        <a href="http://www.example.com/a">3: www. is another host than example.com</a>
        <a href="http://blog.example.org">4</a>
        <area href="http://map.example.net/" alt="5">
        <a href="mailto:me@example.com">mail</a>
        <a href="javascript:void(0)">script</a>
        <!-- <a href="http://hidden.example.com/">commented out</a> -->
        <a name="anchor">no href</a>
        <link href="http://cdn.example.com/style.css" rel="stylesheet">)html";
    EXPECT_EQ(Ask(*m_service, "daochu", Site(page, "text/html")), "5");
    // A page with no links answers 0, not -1.
    EXPECT_EQ(Ask(*m_service, "daochu", Site("<title>none</title>", "text/html")), "0");
}

TEST_F(SitePageTest, RedirectTargetCountsAsTheSitesOwnHost) {
    FakeWeb landing;
    landing.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<a href='http://localhost/in'>own</a><a href='http://other.example/'>out</a>",
            "text/html");
    });
    landing.Start();
    FakeWeb entry;
    entry.server().Get("/", [&landing](const httplib::Request&, httplib::Response& response) {
        // The redirect lands on localhost, so the landing page's localhost link counts as its own
        // host and only other.example is counted.
        response.set_redirect("http://localhost:" + std::to_string(landing.port()) + "/");
    });
    entry.Start();
    EXPECT_EQ(Ask(*m_service, "daochu", entry.HostPort()), "1");
}

}  // namespace
