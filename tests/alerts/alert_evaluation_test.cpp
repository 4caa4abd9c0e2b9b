/*
 * Checks when an alert rule fires on a host's stored values and a run's new cell, and how
 * EvaluateAlerts gathers fired rules into a report. Each case parses a one-line rule with
 * ParseAlertRules and builds an AlertCell with MakeAlertCell from the earlier values, oldest
 * first, and the run's value. It then asks RuleFires or EvaluateAlerts. The tables fix which
 * earlier value is the baseline: the last figure, skipping fail marks and the kNoKey mark. The
 * exception is returns, which looks at whether the last value was a fail mark and whether a
 * blocked engine left it.
 */
#include "alerts/alert_evaluation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Narrow literals are code page 936, as the cells hold them.
const Text kFail = "×";
// The mark is no figure on either side: it neither sets a baseline nor counts as a return.
const Text kNoKey = "未配置";

// A refused line fails the calling test, and at(0) then throws rather than reading an empty list.
AlertRule Rule(const char* line) {
    ParsedAlertRules parsed = ParseAlertRules(line);
    EXPECT_TRUE(parsed.Ok()) << line;
    return parsed.rules.at(0);
}

struct SequenceCase {
    const char* rule;
    std::vector<Text> earlier;  // stored before the run, oldest first
    Text after;                 // the run's cell
    bool fires;
    const char* why;
};

// A percentage is measured from the earlier figure: "baidu falls 20%" from 100 fires at 80 (a drop
// of 20, exactly 20%) but not at 81. "baidu rises 50%" from 0 fires on any rise, and a fall from 0
// to 0 never fires.
TEST(AlertEvaluation, FiresOnlyBetweenFigures) {
    // Commas are thousands separators: "1,000" to "980" is a fall of 20, and "1,000" to "1000" is
    // no change. Title and whois compare as text. The alexa non-numeric value counts as a change,
    // but not as a rise or as an amount.
    const SequenceCase cases[] = {
        {"baidu falls", {"100"}, "80", true, "a fall"},
        {"baidu falls", {"100"}, "120", false, "a rise"},
        {"baidu falls", {"100"}, "100", false, "no change"},
        {"baidu falls", {}, "5", false, "nothing before"},
        {"baidu falls", {"100"}, kFail, false, "the fail mark after"},
        {"baidu falls", {"100"}, kNoKey, false, "未配置 after"},
        {"baidu falls", {"100"}, "", false, "an empty cell after"},
        {"baidu falls", {kFail}, "0", false, "only the fail mark before"},
        {"baidu falls", {kNoKey}, "0", false, "only 未配置 before"},
        {"baidu falls", {"100", kFail}, "50", true, "the last figure before the fail mark"},
        {"baidu falls", {"100", kNoKey, kFail}, "100", false, "back to the last figure"},
        // An engine's verification page fails a whole run: its cells hold the fail mark, and
        // the run after it compares with the figure before the block.
        {"baidu changes", {"100"}, kFail, false, "a blocked run"},
        {"baidu changes", {"100", kFail}, "100", false, "the run after a block"},
        {"baidu falls 20%", {"100"}, "81", false, "less than the percentage"},
        {"baidu falls 20%", {"100"}, "80", true, "exactly the percentage"},
        {"baidu falls 20", {"100"}, "81", false, "less than the amount"},
        {"baidu falls 20", {"1,000"}, "980", true, "thousands commas"},
        {"baidu rises 5", {"10"}, "15", true, "exactly the amount"},
        {"baidu rises 5", {"10"}, "14", false, "less than the amount"},
        {"baidu rises 50%", {"0"}, "1", true, "any rise from zero"},
        {"baidu falls 50%", {"0"}, "0", false, "no fall from zero"},
        {"baidu changes", {"1,000"}, "1000", false, "the same number written otherwise"},
        {"baidu changes 10", {"100"}, "89", true, "a fall by the amount"},
        {"baidu changes 10", {"100"}, "111", true, "a rise by the amount"},
        {"baidu changes 10", {"100"}, "95", false, "within the amount"},
        {"baidupr returns", {"3", kFail}, "3", true, "a figure again after the fail mark"},
        {"baidupr returns", {kFail, kFail}, "0", true, "a first figure after failures"},
        {"baidupr returns", {"3"}, "2", false, "no fail mark before"},
        {"baidupr returns", {kFail, "3"}, "3", false, "the fail mark was not the last value"},
        {"baidupr returns", {kFail}, kFail, false, "still failing"},
        {"baidupr returns", {kFail}, kNoKey, false, "未配置 is no figure"},
        {"baidupr returns", {kNoKey}, "2", false, "a key set is no return"},
        {"title changes", {"A"}, "B", true, "a new title"},
        {"title changes", {"A"}, kFail, false, "a title that failed"},
        {"title changes", {"A", kFail}, "A", false, "the same title back"},
        {"whois changes", {"2001-05-01"}, "2001-05-02", true, "another date"},
        {"alexa changes", {"5000"}, "无排名", true, "out of the rank list"},
        {"alexa rises", {"5000"}, "无排名", false, "out of the list is no number"},
        {"alexa changes 10", {"5000"}, "无排名", false, "an amount needs numbers"},
    };
    // The rule is parsed twice per case: once for the figure the cell is built for, once for the
    // check.
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ": " + c.why);
        const AlertCell cell = MakeAlertCell("a.com", Rule(c.rule).figure, c.earlier, c.after);
        EXPECT_EQ(RuleFires(Rule(c.rule), cell), c.fires);
    }
}

// A fail mark a blocked engine left says nothing of the site: the figure after it is no return,
// while a fail mark of any other cause still is.
TEST(AlertEvaluation, AFigureAfterABlockedEngineIsNoReturn) {
    struct Case {
        const char* rule;
        std::vector<Text> earlier;
        // Whether a blocked engine left the last earlier value. It matters only when that value is
        // a fail mark.
        bool lastBlocked;
        Text after;
        bool fires;
        const char* why;
    };
    const Case cases[] = {
        {"baidupr returns", {"3", kFail}, true, "3", false, "the same figure after a block"},
        {"baidupr returns", {"3", kFail}, true, "5", false, "another figure after a block"},
        {"baidupr returns", {kFail}, true, "0", false, "a first figure after a block"},
        {"baidupr returns", {"3", kFail}, false, "3", true, "a figure after a broken source"},
        {"baidupr returns", {"3"}, true, "3", false, "the flag without a fail mark"},
        {"baidu falls", {"100", kFail}, true, "50", true, "figures still compare across it"},
        {"baidu changes", {"100", kFail}, true, "100", false, "the figure before the block back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ": " + c.why);
        const AlertRule rule = Rule(c.rule);
        const AlertCell cell =
            MakeAlertCell("a.com", rule.figure, c.earlier, c.after, c.lastBlocked);
        EXPECT_EQ(RuleFires(rule, cell), c.fires);
        // EvaluateAlerts must agree with RuleFires: one alert when the rule fires, none otherwise.
        EXPECT_EQ(EvaluateAlerts({rule}, {cell}).alerts.size(), c.fires ? 1u : 0u);
    }
}

// Cells are matched to rules by figure, and the site-IP cell has no rule. a.com falls 100→50 (50%)
// and fires both baidu rules, yet yields one alert naming the first, "baidu falls 10%". b.com at
// 95 (5%) fires only "baidu changes", and c.com fires nothing. Alerts keep the cells' order.
TEST(AlertEvaluation, ListsOneAlertPerCellWithItsValuesAndRule) {
    const std::vector<AlertRule> rules = {Rule("baidu falls 10%"), Rule("baidu changes"),
                                          Rule("pr returns")};
    const std::vector<AlertCell> cells = {
        MakeAlertCell("a.com", Figure::kBaiduIndex, {"100"}, "50"),
        MakeAlertCell("b.com", Figure::kBaiduIndex, {"100"}, "95"),
        MakeAlertCell("c.com", Figure::kBaiduIndex, {"100"}, "100"),
        MakeAlertCell("a.com", Figure::kPageRank, {"4", kFail}, "4"),
        MakeAlertCell("a.com", Figure::kSiteIp, {"1.2.3.4"}, "1.2.3.5"),  // no rule
    };
    const AlertReport report = EvaluateAlerts(rules, cells);
    ASSERT_EQ(report.alerts.size(), 3u);
    EXPECT_EQ(report.alerts[0].host, "a.com");
    EXPECT_EQ(report.alerts[0].rule, "baidu falls 10%");
    EXPECT_EQ(report.alerts[0].before, "100");
    EXPECT_EQ(report.alerts[0].after, "50");
    EXPECT_EQ(report.alerts[1].host, "b.com");
    EXPECT_EQ(report.alerts[1].rule, "baidu changes");
    EXPECT_EQ(report.alerts[2].figure, Figure::kPageRank);
    // For a return, the reported before value is the fail mark, not the 4 stored ahead of it.
    EXPECT_EQ(report.alerts[2].before, kFail);
    EXPECT_TRUE(report.failures.empty());
}

TEST(AlertEvaluation, KeepsToTheRuleHostList) {
    // The hosts clause names only a file; the test fills the rule's host set itself, and only
    // a.com may alert.
    AlertRule rule = Rule("baidu falls hosts mine.txt");
    rule.hosts =
        std::make_shared<const std::unordered_set<Text>>(std::unordered_set<Text>{"a.com"});
    const AlertReport report =
        EvaluateAlerts({rule}, {MakeAlertCell("a.com", Figure::kBaiduIndex, {"9"}, "1"),
                                MakeAlertCell("b.com", Figure::kBaiduIndex, {"9"}, "1")});
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_EQ(report.alerts[0].host, "a.com");
}

// A source failure is reported when failed cells exceed half of that figure's cells: 2 of 3 yes, 1
// of 2 no, 1 of 1 yes. An empty cell counts as failed, and the kNoKey mark does not.
TEST(AlertEvaluation, SaysOnceWhenASourceFailedForMostHosts) {
    struct Case {
        std::vector<Text> after;
        bool said;
    };
    const Case cases[] = {
        {{kFail, kFail, "5"}, true},
        {{kFail, "", "5"}, true},  // no reply at all is a failure too
        {{kFail, "5"}, false},     // half is not most
        {{kNoKey, kNoKey, "5"}, false},
        {{kFail}, true},
    };
    for (const Case& c : cases) {
        std::vector<AlertCell> cells;
        for (const Text& after : c.after) {
            // Host names come from the running size of cells (h0, h1, …), so each is distinct.
            cells.push_back(MakeAlertCell("h" + std::to_string(cells.size()), Figure::kBaiduIndex,
                                          {"10"}, after));
        }
        const AlertReport report = EvaluateAlerts({Rule("baidu falls")}, cells);
        ASSERT_EQ(report.failures.size(), c.said ? 1u : 0u) << c.after.size();
        if (c.said) {
            EXPECT_EQ(report.failures[0].figure, Figure::kBaiduIndex);
            // total is the number of cells for the figure, failed or not.
            EXPECT_EQ(report.failures[0].total, static_cast<int>(c.after.size()));
        }
    }
}

}  // namespace
