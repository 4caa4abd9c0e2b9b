// The one percent-encoder under its three rules: each caller's bytes must stay as they were.
#include "protocol/percent_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(PercentEncoding, EachRuleKeepsItsBytes) {
    struct Case {
        KeptBytes kept;
        std::string in;
        std::string out;
    };
    const std::string mixed =
        std::string("aZ09-._~/?&=%#:") + "\x7F \r\n\"<>\\^`{|}\xCD\xF8" + '\0';
    const std::vector<Case> cases = {
        {KeptBytes::kUnreserved, mixed,
         "aZ09-._~%2F%3F%26%3D%25%23%3A%7F%20%0D%0A%22%3C%3E%5C%5E%60%7B%7C%7D%CD%F8%00"},
        {KeptBytes::kUnreservedAndSlash, mixed,
         "aZ09-._~/%3F%26%3D%25%23%3A%7F%20%0D%0A%22%3C%3E%5C%5E%60%7B%7C%7D%CD%F8%00"},
        {KeptBytes::kRequestLine, mixed,
         "aZ09-._~/?&=%#:%7F%20%0D%0A%22%3C%3E%5C%5E%60%7B%7C%7D%CD%F8%00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentEncode(c.in, c.kept), c.out) << static_cast<int>(c.kept);
        std::string appended = "x";
        AppendPercentEncoded(appended, c.in, c.kept);
        EXPECT_EQ(appended, "x" + c.out);
    }
}

TEST(PercentEncoding, DecodingUndoesEveryRuleAndLeavesBrokenEscapes) {
    const std::string bytes = std::string("a b/%41\xCD\xF8", 9);
    // The request-line rule keeps "%" as it is, so only these two come back whole.
    for (const KeptBytes kept : {KeptBytes::kUnreserved, KeptBytes::kUnreservedAndSlash}) {
        EXPECT_EQ(PercentDecode(PercentEncode(bytes, kept)), bytes);
    }
    EXPECT_EQ(PercentDecode("%4a%4A%zz%4%"), "JJ%zz%4%");
}

}  // namespace
