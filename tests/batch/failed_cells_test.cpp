/*
 * Tests FailedCells, which takes each looked-up cell's figure, text and optional failure reason
 * through Count and keeps the tallies. LookedUp and Failed give the totals, Summary writes the
 * report against an allowed percent, and MoreThan says whether the failures are strictly over that
 * percent.
 */
#include "batch/failed_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/metric_lookup.h"

namespace {

struct Cell {
    Figure figure;
    Text text;
    std::optional<FailureReason> reason;
};

// Feeds every cell to Count in list order.
FailedCells CountAll(const std::vector<Cell>& cells) {
    FailedCells failed;
    for (const Cell& cell : cells) failed.Count(cell.figure, cell.text, cell.reason);
    return failed;
}

// Gives the bytes of a u8 literal as a std::string, so they compare with Summary's output.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Figures in table order, empty before fail marks, reasons in the window's order with the
// unexplained last; answers that are not figures ("未配置", "无排名") are not failures.
TEST(FailedCellsTest, SummaryCountsByFigureAndReason) {
    // A cell holding this mark counts as ×. Without a reason it goes under "no reason", as the
    // second title cell does.
    const Text mark(kFailMark);
    const FailedCells failed = CountAll({
        {Figure::kSiteTitle, "", std::nullopt},
        {Figure::kSiteTitle, mark, std::nullopt},
        {Figure::kSiteTitle, mark, FailureReason::kUnreachable},
        {Figure::kSiteTitle, mark, FailureReason::kUnreachable},
        {Figure::kSiteTitle, "首页", std::nullopt},
        {Figure::kSiteIp, "", std::nullopt},
        {Figure::kSiteIp, "", std::nullopt},
        {Figure::kSiteIp, "127.0.0.1", std::nullopt},
        {Figure::kBaiduIndex, mark, FailureReason::kBlocked},
        {Figure::kAlexa, mark, FailureReason::kRankListMissing},
        {Figure::kAlexa, "无排名", std::nullopt},
        {Figure::kPageRank, "未配置", std::nullopt},
        {Figure::kSogouWeight, mark, FailureReason::kKeyRefused},
        {Figure::kSogouWeight, mark, FailureReason::kNotAHost},
    });
    EXPECT_EQ(failed.LookedUp(), 14);
    EXPECT_EQ(failed.Failed(), 10);
    EXPECT_EQ(failed.Summary(10),
              Utf8(u8"zarkel-batch: 10 of 14 cells failed (71.4 %, more than the 10 % allowed): "
                   u8"3 empty, 7 ×\n"
                   u8"  baidu: 1 × (blocked 1)\n"
                   u8"  ip: 2 empty\n"
                   u8"  title: 1 empty, 3 × (unreachable 2, no reason 1)\n"
                   u8"  alexa: 1 × (rank-list-missing 1)\n"
                   u8"  sogoupr: 2 × (key-refused 1, not-a-host 1)\n"));
    // Within the share, the line gives the share alone.
    const std::string within = failed.Summary(72);
    // 10 of 14 is 71.4 %, under 72, so the first line drops the "more than" clause.
    EXPECT_EQ(within.substr(0, within.find('\n')),
              "zarkel-batch: 10 of 14 cells failed (71.4 %): 3 empty, 7 \xC3\x97");
}

TEST(FailedCellsTest, MoreThanTheShareIsStrictlyMore) {
    const struct {
        int cells;
        int failed;
        int percent;
        bool more;
    } cases[] = {
        {10, 1, 10, false},  // exactly the share
        {10, 2, 10, true},  {1000, 101, 10, true}, {1000, 100, 10, false},
        {0, 0, 0, false},  // nothing looked up, nothing failed
        {5, 0, 0, false},   {5, 1, 0, true},       {5, 5, 100, false},
        {3, 1, 33, true},   {3, 1, 34, false},
    };
    for (const auto& c : cases) {
        FailedCells failed;
        for (int i = 0; i < c.cells; ++i) {
            // The first c.failed cells are empty, which counts as failed. For {3, 1, 33}, 33.3 %
            // is over 33 but not over 34.
            failed.Count(Figure::kSiteIp, i < c.failed ? Text() : Text("1.2.3.4"), std::nullopt);
        }
        EXPECT_EQ(failed.MoreThan(c.percent), c.more)
            << c.failed << " of " << c.cells << " over " << c.percent << " %";
    }
}

}  // namespace
