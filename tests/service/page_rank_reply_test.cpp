/*
 * Tests ReadOpenPageRank on Open PageRank JSON replies. Only the first entry of the response array
 * is read. A rank comes back only when that entry has status_code 200 and a page_rank_integer from
 * 0 to 10. Anything else gives nullopt: a broken or empty reply, a missing field, a top-level
 * error or an out-of-range value.
 */
#include "service/sources/page_rank/page_rank_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PageRankReplyTest, ReadsTheFirstDomainsIntegerRank) {
    // The value may be a string ("7") or a non-integer number. 7.9 is cut to 7, and 1e1 reads as
    // 10. 11, -1, 1e400, null, nan and an empty value all give nullopt. With two entries, the
    // first one's 3 wins over the second one's 9.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {R"({"status_code":200,"response":[{"status_code":200,"error":"","page_rank_integer":5,)"
         R"("page_rank_decimal":4.62,"rank":"1234","domain":"example.com"}],)"
         R"("last_updated":"10th Dec 2026"})",
         5},
        {R"({"response": [ { "status_code": 200, "page_rank_integer": "7" } ]})", 7},
        {R"({"response":[{"status_code":200,"page_rank_integer":0}]})", 0},
        {R"({"response":[{"status_code":200,"page_rank_integer":10}]})", 10},
        {R"({"response":[{"status_code":200,"page_rank_integer":7.9}]})", 7},
        {R"({"response":[{"status_code":200,"page_rank_integer":1e1}]})", 10},
        {R"({"response":[{"status_code":200,"page_rank_integer":3},)"
         R"({"status_code":200,"page_rank_integer":9}]})",
         3},
        // an unknown domain
        {R"({"response":[{"status_code":404,"error":"Domain not found","page_rank_integer":0}]})",
         std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":11}]})", std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":-1}]})", std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":1e400}]})", std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":null}]})", std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":}]})", std::nullopt},
        // a crash the fuzzer found: "nan" converted to int
        {R"({"response":[{"status_code":200,"page_rank_integer":nan}]})", std::nullopt},
        {R"({"response":[{"status_code":200}]})", std::nullopt},
        {R"({"response":[]})", std::nullopt},
        {R"({"status_code":401,"error":"Invalid API key"})", std::nullopt},
        {R"({"response":[{"status_code":200,"page_rank_integer":)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [json, rank] : cases) EXPECT_EQ(ReadOpenPageRank(json), rank) << json;
}

}  // namespace
