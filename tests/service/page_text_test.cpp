/*
 * Tests the small HTML readers used on fetched pages. These are the first title, the link targets
 * of anchors and areas, one attribute looked up by name, and text with tags removed. Each table
 * row gives HTML and the expected result. The HTML is printed on a mismatch.
 */
#include "service/sources/site_page/page_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace {

TEST(PageTextTest, FirstTitleIsDecodedAndCollapsedAsABrowserShowsIt) {
    // Entities are decoded, but &nbsp; stays a no-break space and the ideographic space is kept.
    // Runs of ASCII whitespace collapse, and the ends are trimmed. Control characters are removed,
    // &#0; becomes U+FFFD, and malformed references stay as written. Comments and script contents
    // are passed over. Tags inside a title stay as text. An unclosed title runs to the end. No
    // title gives nullopt, while an empty one gives "".
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"<html><head><title>Tom &amp; Jerry &lt;3</title></head>", "Tom & Jerry <3"},
        {"<TITLE>\n   Spaced \t out\r\n</TITLE>", "Spaced out"},
        {U8(u8"<title>新闻&nbsp;中心　首页</title>"), U8(u8"新闻\u00A0中心　首页")},
        {"<title>&#20013;&#x6587;&#X7F51;</title>", U8(u8"中文网")},
        {"<title>a &unknown; &amp b &#xZZ; &#0;</title>", U8(u8"a &unknown; &amp b &#xZZ; \uFFFD")},
        {"<title>bell\x07 and del\x7F gone</title>", "bell and del gone"},
        {"<!-- <title>old</title> --><title>new</title>", "new"},
        {"<script>document.write('<title>no</title>')</script><title>yes</title>", "yes"},
        {"<title>first</title><title>second</title>", "first"},
        {"<title><b>raw</b></title>", "<b>raw</b>"},
        {"<title>never closed", "never closed"},
        {"<title></title>", ""},
        {"<titles>not it</titles><p>text</p>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [html, title] : cases) EXPECT_EQ(FirstTitle(html), title) << html;
}

TEST(PageTextTest, LinkTargetsAreTheDecodedHrefsOfAnchorsAndAreas) {
    const std::string html =
        "<a href=\"http://a.com/?x=1&amp;y=2\">1</a><A HREF='/local'>2</A><a name=top>3</a>"
        "<area shape=rect href=http://b.com/map><link href=http://c.com/style.css>"
        "<!-- <a href=http://hidden.com/> --><script>'<a href=http://script.com/>'</script>"
        "<a title=\"x > y\" href=\"http://d.com/\">4</a>";
    // Only a and area elements count, so the link element is left out, and an anchor without href
    // is skipped. Comments and scripts are passed over. A quoted > inside an attribute does not
    // end the tag. Targets keep page order, with &amp; decoded.
    const std::vector<std::string> expected = {"http://a.com/?x=1&y=2", "/local",
                                               "http://b.com/map", "http://d.com/"};
    EXPECT_EQ(LinkTargets(html), expected);
}

TEST(PageTextTest, TagAttributeFindsOneAttributeByItsName) {
    // Names match case-insensitively and only whole: data-href is not href. Spaces around = are
    // allowed, and a bare attribute gives "". An unclosed quote runs to the end, and a stray /
    // between attributes is skipped.
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {" href=\"a b\" id=x", "href", "a b"},
        {" ID=x HREF='q'", "href", "q"},
        {" href = spaced", "href", "spaced"},
        {" data-href=x", "href", std::nullopt},
        {" checked", "checked", ""},
        {" href=\"unclosed", "href", "unclosed"},
        {" a=1 / b=2", "b", "2"},
    };
    for (const auto& [attributes, name, value] : cases) {
        EXPECT_EQ(TagAttribute(attributes, name), value) << attributes;
    }
}

TEST(PageTextTest, StripTagsKeepsTextBetweenTagsWithReferencesDecoded) {
    // A tag turns into a space, while a comment vanishes without one, so c and d join.
    EXPECT_EQ(StripTags("a&lt;b<br>c<!-- gone -->d"), "a<b cd");
    EXPECT_EQ(StripTags(U8(u8"找到<b>1,234</b>个")), U8(u8"找到 1,234 个"));
}

}  // namespace
