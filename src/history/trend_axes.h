#pragma once

#include <string>
#include <vector>

#include "history/history_types.h"
#include "history/trend_data.h"

// The axes of a figure's trend chart, worked out without a widget so they can be tested.

// Values beyond this are drawn at it: the padding and tick arithmetic stay finite.
constexpr double kTrendValueLimit = 1e300;

struct TrendValueAxis {
    double low = 0;  // the axis' ends: the values with some padding, on whole ticks
    double high = 1;
    std::vector<double> ticks;        // low to high, evenly spaced, at most 7
    std::vector<std::string> labels;  // one per tick
};

enum class TrendTimeFormat { kDayAndTime, kDate };  // "MM-dd HH:mm" or "yyyy-MM-dd"

struct TrendTimeAxis {
    HistoryTime first = 0;
    HistoryTime last = 0;
    std::vector<HistoryTime>
        ticks;  // within [first, last]: whole minutes, hours, days or month starts
    TrendTimeFormat format = TrendTimeFormat::kDate;
};

// Whole figures get whole ticks labelled as such; others two decimals (more when the values
// differ by less than that). Counts never reach below zero when none is negative.
TrendValueAxis MakeValueAxis(const std::vector<TrendPoint>& points);

// From the range start (or the first point, if later) a little padded, up to now (or the last
// point, if later), so a few days of history are not squeezed against the edge of a year.
// `utcOffset` (seconds east of UTC) puts day ticks on local midnights.
TrendTimeAxis MakeTimeAxis(const std::vector<TrendPoint>& points, HistoryTime from, HistoryTime now,
                           int utcOffset);
