// The X-Zarkel-Source header: every origin survives the wire, and anything out of form is
// no origin at all rather than a wrong one.
#include "protocol/figure_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(FigureOrigin, EachOriginSurvivesTheWire) {
    struct Case {
        FigureOrigin origin;
        std::string wire;
    };
    const std::vector<Case> cases = {
        {{OriginKind::kEnginePage, "www.baidu.com", true}, "engine=www.baidu.com;estimate"},
        {{OriginKind::kProvider, "aizhan", false}, "provider=aizhan"},
        {{OriginKind::kRdap, "rdap.verisign.com", false}, "rdap=rdap.verisign.com"},
        {{OriginKind::kWhois, "whois.ati.tn", false}, "whois=whois.ati.tn"},
        {{OriginKind::kRankList, "2026-12-01", false}, "rank-list=2026-12-01"},
        {{OriginKind::kSitePage, "", false}, "site"},
        {{OriginKind::kDns, "", false}, "dns"},
        // A detail with the marks of the form itself, spaces, and bytes beyond ASCII.
        {{OriginKind::kProvider, "a=b;estimate \r\n\xB0\xD9", true},
         "provider=a%3Db%3Bestimate%20%0D%0A%B0%D9;estimate"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginText(c.origin), c.wire);
        EXPECT_EQ(ReadOrigin(c.wire), c.origin) << c.wire;
    }
}

TEST(FigureOrigin, LongDetailIsCutOnTheWayOut) {
    const FigureOrigin origin{OriginKind::kWhois, std::string(kOriginDetailLimit + 50, 'w')};
    const auto read = ReadOrigin(OriginText(origin));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->detail, std::string(kOriginDetailLimit, 'w'));
}

TEST(FigureOrigin, OutOfFormIsNoOrigin) {
    const std::string tooLong = "whois=" + std::string(kOriginDetailLimit + 1, 'w');
    for (const std::string& wire : std::vector<std::string>{
             "", "estimate", ";estimate", "engines", "Engine=x", "engine=", "engine=a b",
             "engine=a=b", "engine=%", "engine=%4", "engine=%4G", "engine=x;estimate;estimate",
             "engine=x;Estimate", " engine=x", "dns;", tooLong,
             "engine=" + std::string(kOriginDetailLimit * 3, 'x')}) {
        EXPECT_FALSE(ReadOrigin(wire)) << wire;
    }
}

}  // namespace
