#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "alerts/alert_rules.h"
#include "common/text.h"
#include "protocol/figure_kinds.h"

// One cell of a run as the rules see it.
struct AlertCell {
    Text host;
    Figure figure = Figure::kBaiduWeight;
    Text shownBefore;            // the latest stored value before the run, whatever it was
    Text lastFigure;             // the latest stored value before the run that was a figure
    Text after;                  // what the run gave; empty when it gave nothing
    bool blockedBefore = false;  // shownBefore is a fail mark from a blocked engine
};

// The cell of a host's figure from its stored values before the run, oldest first;
// `lastBlocked` when the last of them is a fail mark from a blocked engine.
AlertCell MakeAlertCell(Text host, Figure figure, const std::vector<Text>& earlier, Text after,
                        bool lastBlocked = false);

// A value that says something: not empty, not the fail mark, not "未配置".
bool IsFigureValue(std::string_view value);

struct Alert {
    Text host;
    Figure figure = Figure::kBaiduWeight;
    Text before;
    Text after;
    Text rule;  // the rule as written
};

// A figure that most of the run's hosts got no value for.
struct SourceFailure {
    Figure figure = Figure::kBaiduWeight;
    int failed = 0;
    int total = 0;
};

struct AlertReport {
    std::vector<Alert> alerts;
    std::vector<SourceFailure> failures;
    bool Empty() const { return alerts.empty() && failures.empty(); }
};

// A cell's texts where they already lie, for runs of many cells.
struct AlertCellView {
    std::string_view host;
    Figure figure = Figure::kBaiduWeight;
    std::string_view shownBefore;
    std::string_view lastFigure;
    std::string_view after;
    bool blockedBefore = false;
};

inline AlertCellView ViewOf(const AlertCell& cell) {
    return {cell.host,       cell.figure, cell.shownBefore,
            cell.lastFigure, cell.after,  cell.blockedBefore};
}

// Whether `rule` goes off for the cell (host lists aside).
bool RuleFires(const AlertRule& rule, const AlertCellView& cell);
inline bool RuleFires(const AlertRule& rule, const AlertCell& cell) {
    return RuleFires(rule, ViewOf(cell));
}

// Takes a run's cells one by one: every cell that a rule goes off for gives one alert (the
// first rule's), in cell order; a figure of the rules that failed for more than half of its
// cells is a source failure.
class AlertEvaluator final {
  public:
    explicit AlertEvaluator(const std::vector<AlertRule>& rules);
    void Add(const AlertCellView& cell);
    AlertReport Finish();

  private:
    std::array<std::vector<const AlertRule*>, kFigureCount> m_byFigure;
    std::array<int, kFigureCount> m_failed{};
    std::array<int, kFigureCount> m_total{};
    AlertReport m_report;
};

AlertReport EvaluateAlerts(const std::vector<AlertRule>& rules,
                           const std::vector<AlertCell>& cells);
