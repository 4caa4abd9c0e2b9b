#include "service/sources/engines/engine_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace {

using Kind = EngineReading::Kind;

struct EngineCase {
    std::string page;
    std::string finalUrl;
    long status;
    Kind kind;
    long long count;
};

const std::string kBaidu = "https://www.baidu.com/s?wd=site%3Aexample.com";

TEST(EngineReplyTest, ReadsCountPhrasesBlocksAndEmptyResults) {
    const EngineCase cases[] = {
        {U8(u8"<div class=nums>百度为您找到相关结果约1,234,000个</div>"), kBaidu, 200, Kind::kCount,
         1234000},
        {U8(u8"<p class=num-tips>搜狗已为您找到约12,345条相关结果</p>"), kBaidu, 200, Kind::kCount,
         12345},
        {U8(u8"<p>找到约 1.2 万条结果</p>"), kBaidu, 200, Kind::kCount, 12000},
        {U8(u8"<span>找到相关结果数约2.5亿个</span>"), kBaidu, 200, Kind::kCount, 250000000},
        {U8(u8"<span>找到相关结果约&nbsp;7,000个</span>"), kBaidu, 200, Kind::kCount, 7000},
        // the site box of a "site:" query wins over the general result line before it
        {U8(u8"找到相关结果约100个<p>该网站共有 <b>3,456</b> 个网页被百度收录</p>"), kBaidu, 200,
         Kind::kCount, 3456},
        // a lead without a number is passed over for the next one
        {U8(u8"找到相关结果约<i>很多</i>，找到相关结果约42个"), kBaidu, 200, Kind::kCount, 42},
        {U8(u8"<p>抱歉，没有找到与“<em>site:none.com</em>”相关的网页。</p>"), kBaidu, 200,
         Kind::kCount, 0},
        {U8(u8"<title>百度安全验证</title>找到相关结果约9个"), kBaidu, 200, Kind::kBlocked, 0},
        {U8(u8"找到约9条结果"), "https://wappass.baidu.com/static/captcha/tuxing.html?x=1", 200,
         Kind::kBlocked, 0},
        {U8(u8"找到约9条结果"), kBaidu, 429, Kind::kBlocked, 0},
        {U8(u8"找到约9条结果"), kBaidu, 403, Kind::kBlocked, 0},
        {U8(u8"找到约9条结果"), kBaidu, 404, Kind::kUnknown, 0},
        {U8(u8"<p>一个没有计数的页面</p>"), kBaidu, 200, Kind::kUnknown, 0},
        // past what a count can be: no count rather than a wrapped one
        {U8(u8"找到约1234567890123456789个"), kBaidu, 200, Kind::kUnknown, 0},
        {U8(u8"找到约999,999,999,999亿个"), kBaidu, 200, Kind::kUnknown, 0},
        {U8(u8"找到约1.2.3万个"), kBaidu, 200, Kind::kUnknown, 0},
    };
    for (const auto& [page, finalUrl, status, kind, count] : cases) {
        const EngineReading reading = ReadEnginePage(page, finalUrl, status);
        EXPECT_EQ(reading.kind, kind) << page << " | " << status;
        EXPECT_EQ(reading.count, count) << page << " | " << status;
    }
}

}  // namespace
