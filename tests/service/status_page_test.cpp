#include "service/serving/status_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusPage, TextIsEscaped) {
    struct Case {
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.html) << c.text;
}

TEST(StatusPage, HostileNamesStayText) {
    ServiceMetrics metrics;
    ServiceMetrics::Levels levels;
    levels.plansHeld = 2;
    levels.tokenRequired = true;
    const std::string page = StatusPage(metrics, levels, "<img src=x onerror=alert(1)>");
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt; (this one)"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>run plans held</td><td>2</td></tr>"), std::string::npos);
}

}  // namespace
