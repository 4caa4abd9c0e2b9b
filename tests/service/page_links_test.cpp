/*
 * Tests CountOutboundLinks and UrlHost. CountOutboundLinks counts distinct link targets on hosts
 * other than the page's own. UrlHost pulls the lower-case host out of an absolute or
 * scheme-relative URL. Each table row pairs input with the expected answer and prints the input
 * when it fails.
 */
#include "service/sources/site_page/page_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PageLinksTest, CountsDistinctTargetsOnOtherHosts) {
    const std::vector<std::string> own = {"example.com"};
    const std::vector<std::string> redirected = {"example.com", "www.example.org"};
    const std::tuple<std::string, std::vector<std::string>, long> cases[] = {
        {"<a href=http://other.com/>1</a><a href=https://other.com/>2</a>"
         "<a href=//other.com/#top>3</a><a href=http://other.com>4</a>",
         own, 1},
        {"<a href=http://other.com/a>1</a><a href=HTTP://OTHER.COM/a>2</a>"
         "<a href=http://other.com/b>3</a><a href=http://other.com/?q=1>4</a>",
         own, 3},
        {"<a href=\"http://a.com/?x=1&amp;y=2\">1</a><a href=\"http://a.com/?x=1&y=2\">2</a>", own,
         1},
        {"<a href=http://www.example.com/x>1</a><a href=http://EXAMPLE.com./>2</a>", own, 0},
        {"<a href=http://example.com/>1</a>", {"www.example.com"}, 0},
        {"<a href=http://www.example.org/a>1</a><a href=http://example.org/>2</a>", redirected, 0},
        {"<a href=http://sub.example.com/>1</a>", own, 1},
        {"<a href=/about>1</a><a href=page.html>2</a><a href=mailto:a@b.com>3</a>"
         "<a href=javascript:void(0)>4</a><a href=#top>5</a><a href=ftp://files.com/>6</a>",
         own, 0},
        {"<a href=\"http://example.com@evil.com/\">1</a>", own, 1},
        {"<a href=\" https://spaced.com/ \">1</a><area href=http://map.com/>", own, 2},
        {"", own, 0},
    };
    for (const auto& [html, ownHosts, count] : cases) {
        EXPECT_EQ(CountOutboundLinks(html, ownHosts), count) << html;
    }
}

TEST(PageLinksTest, UrlHostOfAbsoluteAndSchemeRelativeUrls) {
    // The host is lower-cased, with user info, port, trailing dot and IPv6 brackets removed. A
    // backslash or ? ends it, and surrounding spaces are trimmed. Anything not http, https or
    // scheme-relative gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"http://User@Example.COM:8080/p", "example.com"},
        {"https://a.com./", "a.com"},
        {"//cdn.b.com/x.js", "cdn.b.com"},
        {"http://[::1]:80/", "::1"},
        {"http://c.com\\evil.com/", "c.com"},
        {"http://d.com?q", "d.com"},
        {"  https://e.com  ", "e.com"},
        {"ftp://f.com/", ""},
        {"/relative", ""},
        {"http:", ""},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(UrlHost(url), host) << url;
}

}  // namespace
