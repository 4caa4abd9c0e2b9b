#pragma once

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "common/text.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_kinds.h"
#include "results/failure_text.h"

// The looked-up cells of a run that came back without a figure, as zarkel-batch reports them:
// empty (the service gave no usable reply: not running, restarting, broke off) or the fail
// mark, the latter by the reason the service gave, by figure.
class FailedCells final {
  public:
    // One looked-up cell as written; "未配置" and "无排名" are answers, not failures.
    void Count(Figure figure, const Text& cell, std::optional<FailureReason> reason);

    int LookedUp() const;
    int Failed() const;
    // Whether more than `percent` % of the looked-up cells failed; never with none looked up.
    bool MoreThan(int percent) const;
    // UTF-8 lines for standard error, each ended by LF: the total and its share of the
    // looked-up cells (said against `percent` when over it), then one line per figure with
    // failed cells: empty cells, then fail marks by reason ("no reason" when none was given).
    std::string Summary(int percent) const;

  private:
    static constexpr std::size_t kReasonCount = std::size(kFailureReasons);
    struct Tally {
        int lookedUp = 0;
        int empty = 0;
        std::array<int, kReasonCount + 1> marked{};  // by kFailureReasons, then no reason
    };
    int Empty() const;
    int Marked() const;

    std::array<Tally, kFigureCount> m_figures{};
};
