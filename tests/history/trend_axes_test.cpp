/*
 * Tests the axis builders for trend charts. MakeValueAxis turns a series of values into a padded
 * range with even ticks and distinct labels. MakeTimeAxis turns point times, a range start, the
 * current time and a UTC offset into a span with ticks on local minute, midnight, month or year
 * boundaries. Table-driven cases run each builder, then check general properties and, where given,
 * exact outputs. ExpectSoundValueAxis holds the checks every value axis must pass, including for
 * infinite, NaN and near-overflow values.
 */
#include "history/trend_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr HistoryTime kMinute = 60;
constexpr HistoryTime kHour = 3600;
constexpr HistoryTime kDay = 86400;
// A fixed instant keeps results independent of the real clock; it serves as both the current time
// and the base for point times.
constexpr HistoryTime kNow = 1'765'000'000;
// The pair -kHuge and kHuge has a width that overflows to infinity in double arithmetic, so the
// axis must be built without taking that difference as is.
constexpr double kHuge = std::numeric_limits<double>::max();

// Times rise by one second from kNow, so the points stay in time order and only their values
// differ between cases.
std::vector<TrendPoint> Values(std::initializer_list<double> values) {
    std::vector<TrendPoint> points;
    HistoryTime time = kNow;
    for (const double value : values) points.push_back({time++, value});
    return points;
}

// Whatever the values, the axis is finite, covers every drawable value and has a few distinct
// labels on even ticks.
void ExpectSoundValueAxis(const TrendValueAxis& axis, const std::vector<TrendPoint>& points) {
    ASSERT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high));
    ASSERT_LT(axis.low, axis.high);
    ASSERT_GE(axis.ticks.size(), 2u);
    ASSERT_LE(axis.ticks.size(), 7u);
    ASSERT_EQ(axis.labels.size(), axis.ticks.size());
    // The first tick must equal low exactly, while the last need only match high within a few
    // units in the last place, which tolerates rounding in ticks reached by stepping.
    EXPECT_EQ(axis.ticks.front(), axis.low);
    EXPECT_DOUBLE_EQ(axis.ticks.back(), axis.high);
    // The labels are distinct when a set built from them has as many entries as the vector.
    EXPECT_EQ(std::set<std::string>(axis.labels.begin(), axis.labels.end()).size(),
              axis.labels.size());
    for (const TrendPoint& point : points) {
        // Non-finite values, and values of magnitude 1e299 or more, need not lie on the axis, so
        // cases such as ±kHuge or 1e300 only have to give a finite, ordered axis.
        if (std::isfinite(point.value) && std::abs(point.value) < 1e299) {
            EXPECT_GE(point.value, axis.low);
            EXPECT_LE(point.value, axis.high);
        }
    }
}

// The expected labels show the padding. {1520, 1610, 1700} gets a step of 100 from 1500 to 1800,
// one step past the top even though 1700 is on a tick. A single 5 gets 4 to 6, and all zeros give
// 0 to 1 with nothing below zero. Labels gain decimals until adjacent ticks differ, so 1.001 to
// 1.004 gets three decimals.
TEST(TrendValueAxis, PadsTheValuesOntoNiceTicks) {
    const struct {
        const char* what;
        std::vector<TrendPoint> points;
        std::vector<std::string> labels;  // empty: only the general checks
    } cases[] = {
        {"one point", Values({5}), {"4", "5", "6"}},
        {"all zero: no axis below zero", Values({0, 0}), {"0", "1"}},
        {"counts", Values({1520, 1610, 1700}), {"1500", "1600", "1700", "1800"}},
        {"small counts: whole ticks, no repeated labels", Values({3, 4}), {"2", "3", "4", "5"}},
        {"negative", Values({-10, -2}), {"-15", "-10", "-5", "0"}},
        {"equal negatives", Values({-5, -5}), {"-6", "-5", "-4"}},
        {"across zero", Values({-3, 7}), {"-5", "0", "5", "10"}},
        {"fractions", Values({0.1, 0.3}), {"0.00", "0.10", "0.20", "0.30", "0.40"}},
        {"fractions closer than two decimals tell apart",
         Values({1.001, 1.004}),
         {"1.000", "1.001", "1.002", "1.003", "1.004", "1.005"}},
        {"equal fraction", Values({2.5, 2.5}), {"1.50", "2.00", "2.50", "3.00", "3.50"}},
        {"large counts",
         Values({2150000, 2600000}),
         {"2000000", "2200000", "2400000", "2600000", "2800000"}},
        {"huge both ways", Values({-kHuge, kHuge}), {}},
        {"huge, equal", Values({1e300, 1e300}), {}},
        {"infinite and not a number", Values({-INFINITY, NAN, INFINITY, 3}), {}},
        {"nothing but not a number", Values({NAN}), {}},
        {"huge and barely different", Values({1e17, 1e17 + 16}), {}},
        {"tiny", Values({1e-12, 3e-12}), {"0", "1e-12", "2e-12", "3e-12", "4e-12"}},
    };
    // The general checks run for every case; the exact labels are compared only when a case lists
    // them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrendValueAxis axis = MakeValueAxis(c.points);
        ExpectSoundValueAxis(axis, c.points);
        if (!c.labels.empty()) {
            EXPECT_EQ(axis.labels, c.labels);
        }
    }
}

// Each case fixes the expected format, axis start and even tick step. For example, in "under an
// hour" the points span 40 minutes up to now, so the axis starts 42 minutes back with ticks 10
// minutes apart.
TEST(TrendTimeAxis, SpansTheRangeWithTicksItsLabelsTellApart) {
    // UTC offsets are in seconds east of UTC; kIndia is not a whole number of hours.
    constexpr int kChina = 8 * 3600;
    constexpr int kIndia = 5 * 3600 + 1800;
    const struct {
        const char* what;
        std::vector<TrendPoint> points;
        HistoryTime from;
        HistoryTime now;
        int offset;
        TrendTimeFormat format;
        HistoryTime first;  // the axis' start
        HistoryTime step;   // between ticks
    } cases[] = {
        {"one point now",
         {{kNow, 1}},
         kNow - 30 * kDay,
         kNow,
         kChina,
         TrendTimeFormat::kDayAndTime,
         kNow - kMinute,
         kMinute},
        {"under an hour",
         {{kNow - 40 * kMinute, 1}, {kNow, 2}},
         0,
         kNow,
         kChina,
         TrendTimeFormat::kDayAndTime,
         kNow - 42 * kMinute,
         10 * kMinute},
        {"under three days",
         {{kNow - 2 * kDay, 1}, {kNow, 2}},
         0,
         kNow,
         kIndia,
         TrendTimeFormat::kDayAndTime,
         kNow - 2 * kDay - 2 * kHour - 24 * kMinute,
         12 * kHour},
        {"ten days",
         {{kNow - 10 * kDay, 1}, {kNow - 9 * kDay, 2}},
         0,
         kNow,
         kChina,
         TrendTimeFormat::kDate,
         kNow - 10 * kDay - 12 * kHour,
         3 * kDay},
        {"points older than the range start",
         {{kNow - 400 * kDay, 1}, {kNow - 10 * kDay, 2}},
         kNow - 30 * kDay,
         kNow,
         0,
         TrendTimeFormat::kDate,
         kNow - 31 * kDay - 12 * kHour,
         7 * kDay},
        {"a point after now (the clock went back)",
         {{kNow - kDay, 1}, {kNow + kHour, 2}},
         0,
         kNow,
         0,
         TrendTimeFormat::kDayAndTime,
         kNow - kDay - 75 * kMinute,
         6 * kHour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Points older than from do not stretch the axis: with from 30 days back and a point 400
        // days back, the start is 31.5 days back.
        const TrendTimeAxis axis = MakeTimeAxis(c.points, c.from, c.now, c.offset);
        EXPECT_EQ(axis.format, c.format);
        EXPECT_EQ(axis.first, c.first);
        // The end is the later of now and the newest point, so a point after now extends the axis.
        EXPECT_EQ(axis.last, std::max(c.now, c.points.back().time));
        ASSERT_GE(axis.ticks.size(), 1u);
        EXPECT_LE(axis.ticks.size(), 7u);
        EXPECT_GE(axis.ticks.front(), axis.first);
        EXPECT_LE(axis.ticks.back(), axis.last);
        for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
            EXPECT_EQ(axis.ticks[i] - axis.ticks[i - 1], c.step);
        }
        // On whole local minutes, and local midnights when only the date is shown.
        const HistoryTime unit = c.format == TrendTimeFormat::kDate ? kDay : kMinute;
        for (const HistoryTime tick : axis.ticks) {
            // Adding the offset gives local time, so a zero remainder puts the tick on a local
            // boundary; with kChina (28800 s) a date tick falls at 57600 seconds past a UTC
            // midnight.
            EXPECT_EQ((tick + c.offset) % unit, 0) << tick;
        }
    }
}

// Long spans tick on the first days of months, quarters, years or decades, local time.
TEST(TrendTimeAxis, LongSpansTickOnMonthAndYearStarts) {
    // The year length ignores leap days; it only sizes the spans given as input.
    constexpr HistoryTime kYear = 365 * kDay;
    const struct {
        const char* what;
        std::vector<TrendPoint> points;
        HistoryTime from;
        HistoryTime now;
        int offset;
        std::vector<HistoryTime> ticks;
    } cases[] = {
        {"a quarter, west of UTC",
         {{kNow - 100 * kDay, 1}, {kNow, 2}},
         0,
         kNow,
         -5 * 3600,
         {1756702800, 1759294800, 1761973200, 1764565200}},  // 2025-09-01 to 12-01
        {"over a year, east of UTC",
         {{kNow - 400 * kDay, 1}, {kNow, 2}},
         0,
         kNow,
         8 * 3600,
         {1735660800, 1743436800, 1751299200, 1759248000}},  // 2025-01-01, 04-01, 07-01, 10-01
        {"decades",
         {{kNow - 30 * kYear, 1}, {kNow, 2}},
         0,
         kNow,
         0,
         {946684800, 1262304000, 1577836800}},  // 2000, 2010, 2020
        {"before 1970",
         {{-3 * kYear, 1}, {kYear, 2}},
         -10 * kYear,
         kYear,
         3600,
         {-94698000, -63162000, -31539600, -3600, 31532400}},  // 1967 to 1971
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrendTimeAxis axis = MakeTimeAxis(c.points, c.from, c.now, c.offset);
        EXPECT_EQ(axis.format, TrendTimeFormat::kDate);
        EXPECT_EQ(axis.ticks, c.ticks);
    }
}

// At the extremes of HistoryTime the axis must stay ordered, with at most seven ticks, all inside
// it. Empty point lists are included, which is why this test never reads points.back().
TEST(TrendTimeAxis, OutlandishTimesStayBounded) {
    constexpr HistoryTime kMin = std::numeric_limits<HistoryTime>::min();
    constexpr HistoryTime kMax = std::numeric_limits<HistoryTime>::max();
    const struct {
        std::vector<TrendPoint> points;
        HistoryTime from;
    } cases[] = {
        {{{kMin, 1}, {kMax, 2}}, kMin},
        {{{kMin, 1}, {kMax, 2}}, 0},
        {{{kMax, 1}}, kMax},
        {{}, kMin},
        {{}, 0},
    };
    for (const auto& c : cases) {
        // The current time and the offset are ordinary, so only the point times and from are
        // extreme.
        const TrendTimeAxis axis = MakeTimeAxis(c.points, c.from, kNow, 0);
        EXPECT_LE(axis.first, axis.last);
        EXPECT_LE(axis.ticks.size(), 7u);
        for (const HistoryTime tick : axis.ticks) {
            EXPECT_GE(tick, axis.first);
            EXPECT_LE(tick, axis.last);
        }
    }
}

}  // namespace
