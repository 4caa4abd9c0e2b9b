#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_kinds.h"
#include "protocol/figure_origin.h"
#include "protocol/figure_set.h"

// What a failed lookup shows: the service's "-1".
// "×" in code page 936, spelled in bytes so that every compiler gives the same text.
inline constexpr std::string_view kFailMark = "\xA1\xC1";

// A cell's text and, when it holds the fail mark, why the service gave no figure (if it said);
// with a figure, where it came from (if the service said).
struct CellAnswer {
    Text text;
    std::optional<FailureReason> reason;
    std::optional<FigureOrigin> origin = std::nullopt;
};

// Looks up one figure of one address and gives the cell text. The query run holds one and
// calls it from its worker thread, one request at a time.
class MetricLookup {
  public:
    virtual ~MetricLookup() = default;
    virtual Text LookupMetric(const FigureKind& figure, const Text& address) = 0;
    // The same lookup with the reason of a fail mark; a lookup that knows none gives the text.
    virtual CellAnswer LookupCell(const FigureKind& figure, const Text& address) {
        return {LookupMetric(figure, address), std::nullopt};
    }
    // Called once when a run starts, before its first lookup: the addresses it will look up
    // in order, and the ticked figures. A hint only: nothing in the run depends on it.
    virtual void PlanRun(const std::vector<Text>& /*addresses*/, const FigureSet& /*ticks*/) {}
    // The program is ending: a lookup in progress gives up soon (its cell stays empty) and
    // later ones give up at once. Callable from any thread.
    virtual void CancelLookups() {}
};
