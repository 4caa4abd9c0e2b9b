/*
 * Decides which alert rules fire for hosts' figure values and gathers them into a report.
 * MakeAlertCell reduces a cell's history to the last shown value, whether it was blocked, and the
 * last real figure; RuleFires compares these with the new value. AlertEvaluator groups rules by
 * figure and takes cells one at a time through Add, keeping the first rule that fires. Finish then
 * adds each figure where more than half the counted cells failed. EvaluateAlerts runs this
 * sequence over a vector of cells.
 */
#include "alerts/alert_evaluation.h"

#include <array>
#include <cmath>

#include "history/value_change.h"
#include "query/metric_lookup.h"

namespace {

// "未配置" as the cells show it, code page 936.
constexpr std::string_view kNotConfiguredCell = "\xCE\xB4\xC5\xE4\xD6\xC3";

// The change is the move in the rule's direction. With a percent rule of 20, a fall from 200 to
// 150 gives 50 * 100 = 5000 >= 20 * 200 = 4000, so the rule fires.
bool Reaches(double change, double base, const AlertRule& rule) {
    if (change <= 0) return false;
    if (rule.amount <= 0) return true;
    if (!rule.percent) return change >= rule.amount;
    // Any rise from zero is an infinite percentage; a fall to below zero is not a figure.
    if (base == 0) return true;
    return change * 100 >= rule.amount * std::fabs(base);
}

}  // namespace

bool IsFigureValue(std::string_view value) {
    // Fail marks, blanks and not-configured cells never count as a before or after figure.
    return !value.empty() && value != kFailMark && value != kNotConfiguredCell;
}

AlertCell MakeAlertCell(Text host, Figure figure, const std::vector<Text>& earlier, Text after,
                        bool lastBlocked) {
    AlertCell cell{std::move(host), figure, {}, {}, std::move(after)};
    // With no history, shownBefore and lastFigure stay empty, so every condition but kReturns
    // gives false for the cell.
    if (!earlier.empty()) {
        cell.shownBefore = earlier.back();
        // Blocked only when the last value is the fail mark and the caller says that last attempt
        // was blocked.
        cell.blockedBefore = lastBlocked && earlier.back() == kFailMark;
    }
    // Scanning from the newest back keeps the most recent real figure; for earlier {"5", fail
    // mark, ""} lastFigure is "5".
    for (auto value = earlier.rbegin(); value != earlier.rend(); ++value) {
        if (IsFigureValue(*value)) {
            cell.lastFigure = *value;
            break;
        }
    }
    return cell;
}

bool RuleFires(const AlertRule& rule, const AlertCellView& cell) {
    if (rule.figure != cell.figure || !IsFigureValue(cell.after)) return false;
    // A blocked engine says nothing of the site: a figure after its fail mark is no return.
    if (rule.condition == AlertCondition::kReturns)
        return cell.shownBefore == kFailMark && !cell.blockedBefore;
    if (!IsFigureValue(cell.lastFigure)) return false;
    // A non-numeric figure fires on any difference in text, whatever the condition and amount.
    if (!FigureIsNumber(rule.figure)) return cell.lastFigure != cell.after;

    const auto before = FigureNumber(cell.lastFigure);
    const auto now = FigureNumber(cell.after);
    if (!before || !now) {
        // A number turned into a word ("无排名") or back: a change, neither a fall nor a rise.
        return rule.condition == AlertCondition::kChanges && rule.amount <= 0 &&
               cell.lastFigure != cell.after;
    }
    switch (rule.condition) {
        case AlertCondition::kFalls:
            return Reaches(*before - *now, *before, rule);
        case AlertCondition::kRises:
            return Reaches(*now - *before, *before, rule);
        case AlertCondition::kChanges:
            // The absolute move is still measured against the earlier value: 80 to 120 moves 40,
            // which is 50% of 80.
            return Reaches(std::fabs(*now - *before), *before, rule);
        case AlertCondition::kReturns:
            // kReturns was answered above, so this case only ends the switch.
            break;
    }
    return false;
}

AlertEvaluator::AlertEvaluator(const std::vector<AlertRule>& rules) {
    // Rules are kept by pointer, so the rules vector must outlive the evaluator and must not be
    // resized while the evaluator is in use.
    for (const AlertRule& rule : rules) m_byFigure[IndexOf(rule.figure)].push_back(&rule);
}

void AlertEvaluator::Add(const AlertCellView& cell) {
    const std::size_t figure = IndexOf(cell.figure);
    const auto& candidates = m_byFigure[figure];
    // A figure with no rules is not counted toward failures either.
    if (candidates.empty()) return;
    ++m_total[figure];
    // An empty value counts as failed, like the fail mark, but a not-configured cell does not.
    if (cell.after.empty() || cell.after == kFailMark) ++m_failed[figure];
    for (const AlertRule* rule : candidates) {
        // A rule with a host set applies only to those hosts; a rule without one applies to every
        // host.
        if (rule->hosts && !rule->hosts->contains(Text(cell.host))) continue;
        if (!RuleFires(*rule, cell)) continue;
        // A return reports the value shown before; every other condition reports the last real
        // figure.
        const bool returned = rule->condition == AlertCondition::kReturns;
        m_report.alerts.push_back({Text(cell.host), cell.figure,
                                   Text(returned ? cell.shownBefore : cell.lastFigure),
                                   Text(cell.after), rule->text});
        // Only the first rule that fires, in rule order, adds an alert, so a cell gives at most
        // one.
        break;
    }
}

AlertReport AlertEvaluator::Finish() {
    for (const FigureKind& kind : kFigureKinds) {
        const std::size_t figure = IndexOf(kind.figure);
        // More than half must fail: 3 of 5 is reported, 2 of 4 is not.
        if (m_total[figure] > 0 && m_failed[figure] * 2 > m_total[figure]) {
            m_report.failures.push_back({kind.figure, m_failed[figure], m_total[figure]});
        }
    }
    // The report is moved out, so call Finish once, after the last Add.
    return std::move(m_report);
}

AlertReport EvaluateAlerts(const std::vector<AlertRule>& rules,
                           const std::vector<AlertCell>& cells) {
    AlertEvaluator evaluator(rules);
    for (const AlertCell& cell : cells) evaluator.Add(ViewOf(cell));
    return evaluator.Finish();
}
