/*
 * Checks what WebhookBody builds for each format, the URL DingtalkSignedUrl signs, and the parsing
 * of format names. The plain format is structured JSON with the run, each alert and the source
 * failures. The bot formats carry one text whose content starts with the product name and the
 * alert count and lists alerts as "before -> after". That text stays within a length bound and
 * counts what it leaves out.
 */
#include "alerts/alert_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A completed run (false) of 600 seconds over 3 hosts. The two times appear in the plain body as
// UTC timestamp strings.
const AlertRun kRun{1700000000, 1700000600, false, 3};

// One numeric alert with a thousands comma, one text alert whose host and values are non-ASCII
// literals, and one source that failed for 3 of 3 hosts.
AlertReport TwoAlerts() {
    AlertReport report;
    report.alerts.push_back({"a.com", Figure::kBaiduIndex, "1,200", "800", "baidu falls 20%"});
    report.alerts.push_back(
        {"网站.cn", Figure::kSiteTitle, "旧标题", "新标题", "网站标题 changes"});
    report.failures.push_back({Figure::kSogouIndex, 3, 3});
    return report;
}

TEST(AlertMessage, PlainJsonCarriesTheRunAndEveryAlertInUtf8) {
    const json body = json::parse(WebhookBody(WebhookFormat::kPlain, TwoAlerts(), kRun));
    EXPECT_EQ(body["run"]["started"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(body["run"]["ended"], "2023-11-14T22:23:20Z");
    EXPECT_EQ(body["run"]["outcome"], "completed");
    EXPECT_EQ(body["run"]["hosts"], 3);
    ASSERT_EQ(body["alerts"].size(), 2u);
    EXPECT_EQ(body["alerts"][0], json({{"host", "a.com"},
                                       {"figure", "baidu"},
                                       {"before", "1,200"},
                                       {"after", "800"},
                                       {"rule", "baidu falls 20%"}}));
    // UTF-8 on the wire, whatever the cells hold.
    EXPECT_EQ(body["alerts"][1]["host"], u8"\u7f51\u7ad9.cn");
    EXPECT_EQ(body["alerts"][1]["after"], u8"\u65b0\u6807\u9898");
    EXPECT_EQ(body["source_failures"][0],
              json({{"figure", "sogousl"}, {"failed", 3}, {"total", 3}}));
}

TEST(AlertMessage, EachBotGetsItsOwnTextMessage) {
    struct Case {
        WebhookFormat format;
        const char* typeKey;
        const char* contentPath;
    };
    // Wecom and dingtalk share the msgtype and text.content layout; feishu uses msg_type and
    // content.text.
    const Case cases[] = {
        {WebhookFormat::kWecom, "msgtype", "/text/content"},
        {WebhookFormat::kDingtalk, "msgtype", "/text/content"},
        {WebhookFormat::kFeishu, "msg_type", "/content/text"},
    };
    for (const Case& c : cases) {
        const json body = json::parse(WebhookBody(c.format, TwoAlerts(), kRun));
        EXPECT_EQ(body[c.typeKey], "text");
        const std::string content = body.at(json::json_pointer(c.contentPath));
        EXPECT_EQ(content.rfind("Zarkel: 2 ", 0), 0u) << content;
        EXPECT_NE(content.find("a.com"), std::string::npos);
        EXPECT_NE(content.find("1,200 -> 800"), std::string::npos);
        EXPECT_NE(content.find("baidu falls 20%"), std::string::npos);
    }
}

TEST(AlertMessage, ATextMessageStaysWithinItsLimitAndCountsWhatIsLeftOut) {
    AlertReport report;
    for (int i = 0; i < 1000; ++i) {
        report.alerts.push_back(
            {"host" + std::to_string(i) + ".com", Figure::kBaiduIndex, "100", "1", "baidu falls"});
    }
    const json body = json::parse(WebhookBody(WebhookFormat::kWecom, report, kRun));
    const std::string content = body["text"]["content"];
    // The content must not exceed 2048 bytes, so most of the 1000 alerts are left out.
    EXPECT_LE(content.size(), 2048u);
    EXPECT_NE(content.find("host0.com"), std::string::npos);
    EXPECT_EQ(content.find("host999.com"), std::string::npos);
    // The title and each listed alert end with a newline, and the closing line does not, so
    // newlines minus one is the number of alerts listed. With 40 newlines, 39 are listed and the
    // text must mention 961.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    // The title, the listed alerts, and one line for the rest.
    EXPECT_NE(content.find(std::to_string(1000 - (lines - 1))), std::string::npos);
}

// The signature is base64, so its '+', '/' and '=' are percent-encoded in the query. The second
// check needs '?' to start the parameters when the URL has no query.
TEST(AlertMessage, DingtalkSignatureMatchesTheRobotsRecipe) {
    // base64(HMAC-SHA256(key = secret, "1700000000000\nSECabc123")), computed independently.
    EXPECT_EQ(DingtalkSignedUrl("https://oapi.dingtalk.com/robot/send?access_token=T", "SECabc123",
                                1700000000000),
              "https://oapi.dingtalk.com/robot/send?access_token=T&timestamp=1700000000000"
              "&sign=N5P09a4%2Bp1AMJIJWnIvQd2Yxw9%2Bfu%2FoEBnPrjCcsLXk%3D");
    EXPECT_EQ(DingtalkSignedUrl("http://127.0.0.1:8/hook", "s", 1)
                  .find("http://127.0.0.1:8/hook?timestamp=1&sign="),
              0u);
}

// An empty name means plain. Names are case-sensitive, and an unknown name gives nullopt.
TEST(AlertMessage, FormatWords) {
    EXPECT_EQ(WebhookFormatNamed(""), WebhookFormat::kPlain);
    EXPECT_EQ(WebhookFormatNamed("plain"), WebhookFormat::kPlain);
    EXPECT_EQ(WebhookFormatNamed("dingtalk"), WebhookFormat::kDingtalk);
    EXPECT_EQ(WebhookFormatNamed("DingTalk"), std::nullopt);
    EXPECT_EQ(WebhookFormatNamed("slack"), std::nullopt);
}

}  // namespace
