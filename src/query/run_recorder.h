#pragma once

#include <optional>
#include "common/text.h"

#include "protocol/failure_reason.h"

#include "protocol/figure_kinds.h"
#include "protocol/figure_origin.h"
#include "protocol/figure_set.h"

// Told what a query run does, on the run's worker thread. An implementation must return at
// once: it may hand the data on, never wait for a disk or a lock held for long.
class RunRecorder {
  public:
    virtual ~RunRecorder() = default;

    // The ticked figures when the run begins.
    virtual void RunStarted(const FigureSet& ticked) = 0;
    // A figure's cell was filled with `cell` (the exact text shown) for `address`.
    virtual void CellFilled(const Text& address, const FigureKind& figure, const Text& cell) = 0;
    // The same with where the figure came from, when the service said.
    virtual void CellFilledFrom(const Text& address, const FigureKind& figure, const Text& cell,
                                const std::optional<FigureOrigin>& /*origin*/) {
        CellFilled(address, figure, cell);
    }
    // A fail mark with the reason the service gave for it.
    virtual void CellFailed(const Text& address, const FigureKind& figure, const Text& cell,
                            FailureReason /*reason*/) {
        CellFilled(address, figure, cell);
    }
    // The run is over: stopped or completed, after `addresses` addresses had rows.
    virtual void RunEnded(bool stopped, int addresses) = 0;
};
