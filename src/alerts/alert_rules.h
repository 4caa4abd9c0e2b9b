#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/text.h"
#include "protocol/figure_kinds.h"

enum class AlertCondition { kFalls, kRises, kChanges, kReturns };

// One line of a rules file: FIGURE CONDITION [AMOUNT] [hosts FILE].
struct AlertRule {
    Figure figure = Figure::kBaiduWeight;
    AlertCondition condition = AlertCondition::kChanges;
    double amount = 0;  // at least this much (0: any change); `changes` means either way
    bool percent = false;
    std::string hostList;  // the list file's path as written; empty: every host
    // The hosts of hostList once loaded (LoadRuleHostLists); null: every host.
    std::shared_ptr<const std::unordered_set<Text>> hosts;
    Text text;  // the rule as written, without comment and outer blanks
    int line = 0;
};

// Why a rules line is refused; each program words it in its own language.
enum class RuleProblem {
    kUnknownFigure,
    kNoCondition,
    kUnknownCondition,
    kOnlyChanges,
    kReturnsTakesNoAmount,
    kTextTakesNoAmount,
    kBadAmount,
    kHostsWithoutPath,
    kUnexpectedWords,
    kFileTooLarge,
    kLineTooLong,
    kTooManyRules,
    kHostListUnreadable,
    kRulesFileUnreadable,
};

// The English wording, for zarkel-batch.
std::string_view RuleProblemText(RuleProblem problem);

struct RuleRefusal {
    int line = 0;
    RuleProblem problem = RuleProblem::kUnknownFigure;
    std::string reason;  // RuleProblemText's, with the file's path where one is at fault
};

struct ParsedAlertRules {
    std::vector<AlertRule> rules;
    std::vector<RuleRefusal> refusals;
    bool Ok() const { return refusals.empty(); }
};

// Bounds of a rules file: longer lines, more lines or rules are refused.
inline constexpr std::size_t kMaxRuleFileBytes = 256 * 1024;
inline constexpr std::size_t kMaxRuleLineBytes = 1024;
inline constexpr std::size_t kMaxRules = 200;
inline constexpr std::size_t kMaxRefusals = 20;
inline constexpr double kMaxRuleAmount = 1e12;

// Reads rules from code page 936 text. FIGURE is a kind word or a check box caption;
// `#` starts a comment; blank lines are skipped. Every refused line is named, up to
// kMaxRefusals of them.
ParsedAlertRules ParseAlertRules(std::string_view text);

// Whether a figure's values are numbers that can fall and rise.
bool FigureIsNumber(Figure figure);

// The condition's word as a rules file spells it.
std::string_view ConditionWord(AlertCondition condition);
