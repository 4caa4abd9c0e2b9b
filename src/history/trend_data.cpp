/*
 * Turns a host's history entries into plot data, clipped to entries still seen at or after `from`:
 * one time-sorted point line per numeric figure kind, in the figure table's order, and a
 * newest-first list of text-figure values.
 */
#include "history/trend_data.h"

#include <algorithm>

#include "history/value_change.h"
#include "protocol/figure_kinds.h"

bool IsTextFigure(std::string_view kind) {
    const FigureKind* figure = FindFigureKind(kind);
    return figure != nullptr && figure->text;
}

TrendData BuildTrend(const std::vector<HistoryEntry>& entries, HistoryTime from) {
    TrendData data;
    for (const FigureKind& figure : kFigureKinds) {
        if (figure.text) continue;
        TrendSeries series{std::string(figure.kind), {}};
        for (const HistoryEntry& entry : entries) {
            if (entry.kind != figure.kind || entry.lastSeen < from) continue;
            const auto number = FigureNumber(entry.value);
            if (!number) continue;
            // An entry that began before `from` starts its line at `from`; e.g. firstSeen 100,
            // lastSeen 500 and from 300 give points at 300 and 500.
            const HistoryTime first = std::max(entry.firstSeen, from);
            series.points.push_back({first, *number});
            // A single sighting, where lastSeen equals the start, gives one point rather than two.
            if (entry.lastSeen > first) series.points.push_back({entry.lastSeen, *number});
        }
        std::stable_sort(series.points.begin(), series.points.end(),
                         [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; });
        if (!series.points.empty()) data.series.push_back(std::move(series));
    }
    for (const HistoryEntry& entry : entries) {
        if (!IsTextFigure(entry.kind) || entry.lastSeen < from) continue;
        data.textChanges.push_back({entry.firstSeen, entry.kind, entry.value});
    }
    std::stable_sort(data.textChanges.begin(), data.textChanges.end(),
                     [](const TextChange& a, const TextChange& b) { return a.time > b.time; });
    return data;
}
