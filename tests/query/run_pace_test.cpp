#include "query/run_pace.h"

#include <gtest/gtest.h>

#include "protocol/figure_kinds.h"

namespace {

using namespace std::chrono_literals;

// No estimate before the third host; then the hosts left at the pace of the recent ones (at most
// ten), rounded up to whole seconds.
TEST(RunPace, EstimatesFromTheRecentHostsOnceAFewAreDone) {
    const std::chrono::steady_clock::time_point start{};
    RunPace pace;
    pace.Start(start);
    EXPECT_EQ(pace.TimeLeft(10), std::nullopt);
    pace.HostDone(start + 1s);
    pace.HostDone(start + 2s);
    EXPECT_EQ(pace.TimeLeft(10), std::nullopt);
    pace.HostDone(start + 3500ms);
    EXPECT_EQ(pace.HostsDone(), 3);
    EXPECT_EQ(pace.TimeLeft(3), 4s);  // 3.5 s / 3 hosts x 3 = 3.5 s, rounded up
    EXPECT_EQ(pace.TimeLeft(0), 0s);
    EXPECT_EQ(pace.TimeLeft(-2), 0s);

    // Twenty hosts of 100 ms each after the slow start: the start no longer counts.
    auto now = start + 3500ms;
    for (int i = 0; i < 20; ++i) pace.HostDone(now += 100ms);
    EXPECT_EQ(pace.TimeLeft(100), 10s);

    // A new start forgets the earlier hosts.
    pace.Start(now);
    pace.HostDone(now + 1s);
    EXPECT_EQ(pace.TimeLeft(1), std::nullopt);
}

// With a floor the estimate is there from the start, and a recent pace faster than the floor
// (hosts answered from the cache, say) never pulls it below.
TEST(RunPace, TheEngineFloorEstimatesFromTheStartAndBoundsTheRecentPace) {
    const std::chrono::steady_clock::time_point start{};
    RunPace pace;
    pace.Start(start, 1500ms);
    EXPECT_EQ(pace.TimeLeft(10), 15s);
    EXPECT_EQ(pace.TimeLeft(0), 0s);
    auto now = start;
    for (int i = 0; i < 5; ++i) pace.HostDone(now += 10ms);
    EXPECT_EQ(pace.TimeLeft(10), 15s);
    // Slower than the floor: the recent pace wins.
    for (int i = 0; i < 10; ++i) pace.HostDone(now += 4s);
    EXPECT_EQ(pace.TimeLeft(10), 40s);
    // A new start without a floor waits for hosts again.
    pace.Start(now);
    EXPECT_EQ(pace.TimeLeft(10), std::nullopt);
}

FigureSet Ticks(std::initializer_list<Figure> figures) {
    FigureSet set;
    for (const Figure figure : figures) set.Set(figure);
    return set;
}

// Engines go at once, so the engine with the most ticked figures binds; identities divide it.
TEST(RunPace, EngineBoundPerHostIsTheSlowestEngineOverTheIdentities) {
    const struct {
        FigureSet ticks;
        int identities;
        std::chrono::milliseconds perHost;
    } cases[] = {
        {Ticks({Figure::kSiteIp, Figure::kSiteTitle, Figure::kBaiduWeight}), 1, 0ms},
        {Ticks({Figure::kBaiduIndex}), 1, 2000ms},
        {Ticks({Figure::kBaiduIndex, Figure::kBaiduDayIndex}), 1, 4000ms},
        {Ticks({Figure::kBaiduIndex, Figure::kSogouIndex, Figure::kIndex360}), 1, 2000ms},
        {Ticks({Figure::kBaiduIndex, Figure::kBaiduDayIndex, Figure::kSogouIndex}), 8, 500ms},
        {Ticks({Figure::kSogouIndex}), 3, 666ms},
        {Ticks({Figure::kSogouIndex}), 0, 2000ms},  // no list still has the machine's own way
        {Ticks({Figure::kSogouIndex}), -4, 2000ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineBoundPerHost(c.ticks, 2000ms, c.identities), c.perHost)
            << c.identities << " identities";
    }
    EXPECT_EQ(EngineBoundPerHost(Ticks({Figure::kBaiduIndex}), 0ms, 1), 0ms);
}

}  // namespace
