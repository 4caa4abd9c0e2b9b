/*
 * Checks the HTML status page. The tests cover EscapeHtml's replacements and that every name from
 * settings or other replicas is written as escaped text. They also cover the rows shown for
 * replicas, identities, engines and their paces, and the notices shown when Redis is lost or the
 * replica stands alone. Expected markup is matched as exact substrings, so any change to the
 * page's row layout must be mirrored here.
 */
#include "service/serving/status_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusPage, TextIsEscaped) {
    struct Case {
        std::string text;
        std::string html;
    };
    // Ampersand, angle brackets and both quote marks are replaced. An ampersand is escaped even
    // when it already begins an entity, so escaping twice shows twice, as the "&amp;" row gives
    // "&amp;amp;".
    const Case cases[] = {
        {"plain", "plain"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.html) << c.text;
}

// Names other replicas left in Redis, identity entries and engine addresses all reach the page
// as text, never as markup.
TEST(StatusPage, HostileNamesStayText) {
    ServiceMetrics metrics;
    ServiceMetrics::Levels levels;
    levels.plansHeld = 2;
    levels.tokenRequired = true;
    const std::string hostile = "<img src=x onerror=alert(1)>";
    // The same markup is placed in an identity, an engine address and a pace, so every cell that
    // shows one of these is covered.
    levels.identities = {{"socks5://" + hostile, 0, {}}};
    levels.engines = {"http://" + hostile + "/s?q="};
    levels.paces = {{hostile, "http://" + hostile + "/s?q=", 1, 0, {}, 0, {}}};
    // The markup is also this replica's name and, with a 2 appended, another replica's name and
    // version as Redis would list them.
    ReplicaList replicas{hostile, {}, true, std::vector<ReplicaSeen>{{hostile + "2", hostile, {}}}};
    const std::string page = StatusPage(metrics, levels, replicas);
    // No raw tag may appear anywhere. The finds that follow show the text still arrives, escaped,
    // in its cells.
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"text\">&lt;img src=x onerror=alert(1)&gt; (this one)</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"text\">&lt;img src=x onerror=alert(1)&gt;2</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>run plans held</td><td>2</td></tr>"), std::string::npos);
}

TEST(StatusPage, ShowsReplicasIdentitiesAndBackOffs) {
    using namespace std::chrono_literals;
    ServiceMetrics metrics;
    ServiceMetrics::Levels levels;
    // The second identity has a count of 3 and 12 s left, shown as "set aside, tried again in 12.0
    // s" in a warn cell.
    levels.identities = {{"direct", 0, {}}, {"socks5://user@10.0.0.2:1080", 3, 12s}};
    const std::string baidu = "https://www.baidu.com/s?wd=site%3A";
    levels.engines = {baidu, "https://www.sogou.com/web?query=site%3A"};
    // 2500 ms appears as "2.5 s" in each engine row.
    levels.engineInterval = 2500ms;
    // In the expected baidu engine row, 9 and 1 equal the totals over its two paces, 7 + 2 and 1 +
    // 0. In a pace row, 9200 ms shows as "9.2 s" and 42 s as "42.0 s".
    levels.paces = {{"direct", baidu, 7, 5, 9200ms, 1, 42s},
                    {"socks5://user@10.0.0.2:1080", baidu, 2, 0, 0ms, 0, 0ms}};

    const auto has = [](const std::string& page, const std::string& html) {
        return page.find(html) != std::string::npos;
    };
    const ReplicaList shared{"lookup-1 0.0.0.0:8080", 65s, true,
                             std::vector<ReplicaSeen>{{"lookup-1 0.0.0.0:8080", "1.0", 2s},
                                                      {"lookup-2 0.0.0.0:8080", "1.0", 4s}}};
    const std::string page = StatusPage(metrics, levels, shared);
    for (const std::string html : {
             "<tr><td class=\"text\">lookup-1 0.0.0.0:8080 (this one)</td>",
             "<tr><td class=\"text\">lookup-2 0.0.0.0:8080</td><td class=\"text\">1.0</td><td>4 s "
             "ago</td></tr>",
             "<tr><td class=\"text\">direct</td><td class=\"text\">in use</td><td>0</td></tr>",
             "<tr><td class=\"text\">socks5://user@10.0.0.2:1080</td><td class=\"text warn\">set "
             "aside, tried "
             "again in 12.0 s</td><td>3</td></tr>",
             "<tr><td class=\"text\">https://www.baidu.com/s?wd=site%3A</td><td>2.5 "
             "s</td><td>9</td>"
             "<td class=\"warn\">1</td></tr>",
             "<tr><td class=\"text\">https://www.sogou.com/web?query=site%3A</td><td>2.5 s</td>"
             "<td>0</td><td>0</td></tr>",
             "<tr><td class=\"text\">https://www.baidu.com/s?wd=site%3A</td><td "
             "class=\"text\">direct</td><td>7</td>"
             "<td>5</td><td>9.2 s</td>"
             "<td>1</td><td class=\"warn\">42.0 s</td></tr>",
         }) {
        EXPECT_TRUE(has(page, html)) << html << "\nin\n" << page;
    }
    // This replica once, though Redis lists it too.
    EXPECT_EQ(page.find("lookup-1 0.0.0.0:8080"), page.rfind("lookup-1 0.0.0.0:8080"));

    // With the third field true and no replica list, the page warns that Redis is not answering.
    // With it false, the page says the replica works alone and gives no Redis warning.
    const ReplicaList lost{"lookup-1 0.0.0.0:8080", 65s, true, std::nullopt};
    EXPECT_TRUE(has(StatusPage(metrics, levels, lost), "Redis is not answering"));
    const ReplicaList alone{"127.0.0.1:8080", 65s, false, std::nullopt};
    const std::string alonePage = StatusPage(metrics, levels, alone);
    EXPECT_TRUE(has(alonePage, "this replica works alone"));
    EXPECT_FALSE(has(alonePage, "Redis is not answering"));
}

}  // namespace
