/*
 * Checks ParseAlertRules on rule text. A line is a figure word and a condition, optionally
 * followed by a positive amount, a percent sign and a hosts clause naming a file; '#' starts a
 * comment. Accepted lines become AlertRules carrying their 1-based line number and their text, and
 * refused lines become refusals carrying their line. Limits cap the line length, the rule count,
 * the refusal count and the file size.
 */
#include "alerts/alert_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The defaults describe a condition with no amount, no percent and no host list, so accepted rows
// list only what differs.
struct RuleCase {
    const char* line;
    bool accepted;
    Figure figure = Figure::kBaiduWeight;
    AlertCondition condition = AlertCondition::kChanges;
    double amount = 0;
    bool percent = false;
    const char* hostList = "";
};

TEST(AlertRules, ReadsEachFormAndRefusesTheRest) {
    // Leading tabs and doubled spaces are accepted, and figure words are case-sensitive. A host
    // list may contain spaces and ends at a '#' comment. Text figures such as title, whois and ip
    // accept only changes, with no amount.
    const RuleCase cases[] = {
        {"baidu falls", true, Figure::kBaiduIndex, AlertCondition::kFalls},
        {"baidu falls 20%", true, Figure::kBaiduIndex, AlertCondition::kFalls, 20, true},
        {"\tbaidupr  rises 2 ", true, Figure::kBaiduWeight, AlertCondition::kRises, 2},
        {"百度收录 changes 1.5", true, Figure::kBaiduIndex, AlertCondition::kChanges, 1.5},
        {"pr returns", true, Figure::kPageRank, AlertCondition::kReturns},
        {"title changes", true, Figure::kSiteTitle, AlertCondition::kChanges},
        {"网站IP changes", true, Figure::kSiteIp, AlertCondition::kChanges},
        {"alexa rises 10% hosts lists/my hosts.txt", true, Figure::kAlexa, AlertCondition::kRises,
         10, true, "lists/my hosts.txt"},
        {"sl1 falls hosts a.txt # mine", true, Figure::kBaiduDayIndex, AlertCondition::kFalls, 0,
         false, "a.txt"},
        // Refused: unknown figure or condition, text figures with numeric conditions, amounts
        // that are no positive plain number, stray words.
        {"foo falls", false},
        {"baidu", false},
        {"baidu drops", false},
        {"Baidu falls", false},
        {"title falls", false},
        {"whois rises", false},
        {"ip returns", false},
        {"title changes 5", false},
        {"baidu returns 5", false},
        {"baidu falls 0", false},
        {"baidu falls -5", false},
        {"baidu falls 1e5", false},
        {"baidu falls 5%%", false},
        {"baidu falls 10000000000000", false},
        {"baidu falls 5 now", false},
        {"baidu falls hosts", false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedAlertRules parsed = ParseAlertRules(c.line);
        if (!c.accepted) {
            ASSERT_EQ(parsed.refusals.size(), 1u);
            EXPECT_EQ(parsed.refusals[0].line, 1);
            EXPECT_TRUE(parsed.rules.empty());
            continue;
        }
        ASSERT_TRUE(parsed.Ok()) << parsed.refusals[0].reason;
        ASSERT_EQ(parsed.rules.size(), 1u);
        const AlertRule& rule = parsed.rules[0];
        EXPECT_EQ(rule.figure, c.figure);
        EXPECT_EQ(rule.condition, c.condition);
        EXPECT_DOUBLE_EQ(rule.amount, c.amount);
        EXPECT_EQ(rule.percent, c.percent);
        EXPECT_EQ(rule.hostList, c.hostList);
        EXPECT_EQ(rule.line, 1);
    }
}

TEST(AlertRules, NamesTheLineOfEachRefusalWhateverTheLineBreaks) {
    const ParsedAlertRules parsed = ParseAlertRules(
        "# watch list\r\nbaidu falls 20%\r\n\r\ntitle rises\nbaidu changes\rpr ups\n");
    ASSERT_EQ(parsed.rules.size(), 2u);
    EXPECT_EQ(parsed.rules[0].line, 2);
    EXPECT_EQ(parsed.rules[0].text, "baidu falls 20%");
    EXPECT_EQ(parsed.rules[1].line, 5);
    ASSERT_EQ(parsed.refusals.size(), 2u);
    EXPECT_EQ(parsed.refusals[0].line, 4);
    EXPECT_EQ(parsed.refusals[1].line, 6);
}

TEST(AlertRules, BoundsLinesRulesAndRefusals) {
    // kMaxRuleLineBytes trailing spaces push the line past the limit, though the extra text is
    // only blanks.
    const std::string longLine = "baidu falls" + std::string(kMaxRuleLineBytes, ' ') + "\n";
    EXPECT_EQ(ParseAlertRules(longLine).refusals.size(), 1u);

    std::string many;
    // The <= loop writes kMaxRules+1 rules: the first kMaxRules are kept and the next is refused
    // at its own line.
    for (std::size_t i = 0; i <= kMaxRules; ++i) many += "baidu falls\n";
    const ParsedAlertRules tooMany = ParseAlertRules(many);
    EXPECT_EQ(tooMany.rules.size(), kMaxRules);
    ASSERT_EQ(tooMany.refusals.size(), 1u);
    EXPECT_EQ(tooMany.refusals[0].line, static_cast<int>(kMaxRules) + 1);

    std::string bad;
    for (int i = 0; i < 100; ++i) bad += "nonsense\n";
    // 100 bad lines yield only kMaxRefusals refusals.
    EXPECT_EQ(ParseAlertRules(bad).refusals.size(), kMaxRefusals);

    // A file one byte over the size limit fails, even though every byte is a comment.
    EXPECT_FALSE(ParseAlertRules(std::string(kMaxRuleFileBytes + 1, '#')).Ok());
}

}  // namespace
