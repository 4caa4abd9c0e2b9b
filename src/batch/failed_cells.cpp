/*
 * Tallies the looked-up figure cells that came back empty or with the fail mark, per figure, and
 * turns the totals into a text report. Count files each cell into its figure's Tally. The totals
 * add up the tallies over every figure, and Summary builds its lines from those totals and from
 * each figure's fail marks by reason.
 */
#include "batch/failed_cells.h"

#include <algorithm>
#include <numeric>

#include "query/metric_lookup.h"

namespace {

// The fail marks of one figure over all reasons, including the last slot for marks with no reason.
int Sum(const std::array<int, std::size(kFailureReasons) + 1>& counts) {
    return std::accumulate(counts.begin(), counts.end(), 0);
}

// "35.8 %": tenths, rounded down, so a share just over a limit never reads as the limit.
std::string PercentText(int part, int whole) {
    // Integer division does the rounding: 358 of 1000 gives 358 tenths, "35.8 %"; 1 of 3 gives
    // 333, "33.3 %"; a whole of 0 reads "0.0 %".
    const long long tenths = whole == 0 ? 0 : 1000LL * part / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %";
}

}  // namespace

void FailedCells::Count(Figure figure, const Text& cell, std::optional<FailureReason> reason) {
    Tally& tally = m_figures[IndexOf(figure)];
    ++tally.lookedUp;
    if (cell.empty()) {
        ++tally.empty;
        return;
    }
    // Any other text is a figure or an answer, so it counts only as looked up.
    if (cell != kFailMark) return;
    // The slot is the reason's place in kFailureReasons. A missing reason, or one not in that
    // list, gives the end iterator and so the last slot, index kReasonCount.
    const auto* known =
        reason ? std::find(std::begin(kFailureReasons), std::end(kFailureReasons), *reason)
               : std::end(kFailureReasons);
    ++tally.marked[static_cast<std::size_t>(known - std::begin(kFailureReasons))];
}

int FailedCells::LookedUp() const {
    int total = 0;
    for (const Tally& tally : m_figures) total += tally.lookedUp;
    return total;
}

int FailedCells::Empty() const {
    int total = 0;
    for (const Tally& tally : m_figures) total += tally.empty;
    return total;
}

int FailedCells::Marked() const {
    int total = 0;
    for (const Tally& tally : m_figures) total += Sum(tally.marked);
    return total;
}

int FailedCells::Failed() const {
    return Empty() + Marked();
}

bool FailedCells::MoreThan(int percent) const {
    // Products are compared instead of dividing: 4 failed of 10 at 30 % gives 400 > 300, true,
    // while 3 failed gives 300 > 300, false. With nothing looked up, both sides are 0.
    return static_cast<long long>(Failed()) * 100 > static_cast<long long>(percent) * LookedUp();
}

std::string FailedCells::Summary(int percent) const {
    const int failed = Failed();
    std::string text = "zarkel-batch: " + std::to_string(failed) + " of " +
                       std::to_string(LookedUp()) + " cells failed (" +
                       PercentText(failed, LookedUp());
    if (MoreThan(percent)) text += ", more than the " + std::to_string(percent) + " % allowed";
    text += "): " + std::to_string(Empty()) + " empty, " + std::to_string(Marked()) +
            reinterpret_cast<const char*>(u8" ×\n");
    for (const FigureKind& kind : kFigureKinds) {
        const Tally& tally = m_figures[IndexOf(kind.figure)];
        const int marked = Sum(tally.marked);
        // Figures with nothing failed get no line; the others follow kFigureKinds order.
        if (tally.empty == 0 && marked == 0) continue;
        text += "  " + std::string(kind.kind) + ": ";
        if (tally.empty > 0) text += std::to_string(tally.empty) + " empty";
        if (marked > 0) {
            if (tally.empty > 0) text += ", ";
            text += std::to_string(marked) + reinterpret_cast<const char*>(u8" × (");
            bool first = true;
            for (std::size_t i = 0; i < tally.marked.size(); ++i) {
                if (tally.marked[i] == 0) continue;
                if (!first) text += ", ";
                first = false;
                // Slot kReasonCount is the one Count uses when no listed reason came with the
                // mark.
                text += i < kReasonCount ? std::string(ReasonWord(kFailureReasons[i]))
                                         : std::string("no reason");
                text += " " + std::to_string(tally.marked[i]);
            }
            text += ")";
        }
        text += "\n";
    }
    return text;
}
