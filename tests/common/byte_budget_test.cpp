/*
 * Tests ByteBudget, which counts bytes against a fixed limit. Reserve returns a hold, or nothing
 * when the bytes would pass the limit. Each hold gives its bytes back when it is destroyed,
 * resized down, moved over or reset. Used is the current count and Peak its highest value so far.
 */
#include "common/byte_budget.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(ByteBudget, ReservesUpToTheLimitAndTakesBytesBackWhenHoldsEnd) {
    ByteBudget budget(100);
    auto first = budget.Reserve(60);
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.Reserve(41));  // one byte past: refused, nothing taken
    EXPECT_EQ(budget.Used(), 60u);
    {
        auto rest = budget.Reserve(40);
        ASSERT_TRUE(rest);
        EXPECT_EQ(budget.Used(), 100u);
        EXPECT_FALSE(budget.Reserve(1));
    }
    EXPECT_EQ(budget.Used(), 60u);
    EXPECT_EQ(budget.Peak(), 100u);
    // A zero-byte reservation succeeds while other bytes are held.
    EXPECT_TRUE(budget.Reserve(0));
}

TEST(ByteBudget, HoldsResizeWithinTheLimitAndMoveWithoutCountingTwice) {
    ByteBudget budget(100);
    // The two holds start at 80 of the 100 bytes.
    auto hold = *budget.Reserve(30);
    auto other = *budget.Reserve(50);
    const struct {
        std::size_t to;
        bool resized;
        std::size_t used;
    } steps[] = {
        {50, true, 100}, {51, false, 100}, {10, true, 60}, {0, true, 50}, {50, true, 100},
    };
    // Each step resizes `hold` from where the last one left it. 30 to 50 fills the budget, 51
    // would reach 101 and is refused with nothing changed, then 10 and 0 give bytes back.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.to);
        EXPECT_EQ(hold.Resize(step.to), step.resized);
        EXPECT_EQ(budget.Used(), step.used);
    }
    ByteBudget::Hold moved = std::move(hold);
    EXPECT_EQ(hold.Bytes(), 0u);  // NOLINT(bugprone-use-after-move): moved-from holds nothing
    EXPECT_EQ(budget.Used(), 100u);
    moved = std::move(other);  // what `moved` held goes back
    EXPECT_EQ(budget.Used(), 50u);
    moved = {};
    EXPECT_EQ(budget.Used(), 0u);
    // A hold of no budget holds whatever it is told.
    ByteBudget::Hold free;
    EXPECT_TRUE(free.Resize(1u << 30));
    EXPECT_EQ(budget.Used(), 0u);
}

}  // namespace
