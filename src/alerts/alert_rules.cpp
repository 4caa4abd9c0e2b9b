/*
 * Parses rules text into AlertRule values, one per line, and words each refusal. ParseAlertRules
 * splits the text on any line ending, cuts comments and outer blanks, enforces the size limits,
 * and hands each remaining line to ParseLine. ParseLine takes words off the front with NextWord: a
 * figure, a condition, an optional amount and an optional "hosts" clause. A host list is only
 * recorded as a path here; ParseAlertRulesWithLists loads it. Refusals carry the line number and
 * RuleProblemText's wording.
 */
#include "alerts/alert_rules.h"

#include <charconv>
#include <optional>

#include "results/figure_columns.h"

namespace {

// Newline is not a blank: lines are already split before any trimming.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next blank-separated word, taken off the front of `rest`.
std::string_view NextWord(std::string_view& rest) {
    // Leading blanks are dropped first, so runs of blanks between words yield no empty words; an
    // empty word means the line has nothing more.
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// A kind word is tried first, then an exact check box caption, so a caption equal to some kind
// word resolves to that kind.
const FigureKind* FigureNamed(std::string_view name) {
    if (const FigureKind* kind = FindFigureKind(name)) return kind;
    for (const FigureColumn& column : kFigureColumns) {
        if (column.caption == name) return &KindOf(column.figure);
    }
    return nullptr;
}

// Compares with ConditionWord, so the spellings accepted are exactly those ConditionWord gives.
bool ConditionNamed(std::string_view word, AlertCondition* condition) {
    for (AlertCondition c : {AlertCondition::kFalls, AlertCondition::kRises,
                             AlertCondition::kChanges, AlertCondition::kReturns}) {
        if (word == ConditionWord(c)) {
            *condition = c;
            return true;
        }
    }
    return false;
}

// "5", "2.5", "20%": a positive number of at most 12 digits before an optional fraction.
bool ReadAmount(std::string_view word, double* amount, bool* percent) {
    *percent = !word.empty() && word.back() == '%';
    if (*percent) word.remove_suffix(1);
    // Only digits and '.' pass, then from_chars must consume every character: "1.2.3" stops at the
    // second '.' and is refused, "0" fails the positive test, and "20%" reads as 20 with percent
    // set.
    if (word.empty() || word.size() > 20) return false;
    for (char c : word) {
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *amount);
    return error == std::errc() && end == word.data() + word.size() && *amount > 0 &&
           *amount <= kMaxRuleAmount;
}

// One rule line, comment already cut; the problem of a refusal otherwise.
std::optional<RuleProblem> ParseLine(std::string_view line, AlertRule* rule) {
    std::string_view rest = line;
    const std::string_view figureWord = NextWord(rest);
    const FigureKind* kind = FigureNamed(figureWord);
    if (kind == nullptr) return RuleProblem::kUnknownFigure;
    rule->figure = kind->figure;

    const std::string_view conditionWord = NextWord(rest);
    if (conditionWord.empty()) return RuleProblem::kNoCondition;
    if (!ConditionNamed(conditionWord, &rule->condition)) {
        return RuleProblem::kUnknownCondition;
    }
    const bool number = FigureIsNumber(rule->figure);
    // Text figures can only change, so any other condition is refused before an amount is looked
    // at.
    if (!number && rule->condition != AlertCondition::kChanges) {
        return RuleProblem::kOnlyChanges;
    }

    std::string_view word = NextWord(rest);
    // The third word is an amount unless it is "hosts"; "returns" takes no amount but may still
    // carry a hosts clause.
    if (!word.empty() && word != "hosts") {
        if (rule->condition == AlertCondition::kReturns) return RuleProblem::kReturnsTakesNoAmount;
        if (!number) return RuleProblem::kTextTakesNoAmount;
        if (!ReadAmount(word, &rule->amount, &rule->percent)) {
            return RuleProblem::kBadAmount;
        }
        word = NextWord(rest);
    }
    if (word == "hosts") {
        // The path is the rest of the line, trimmed, so it may contain blanks, but never '#',
        // which was already cut as a comment.
        const std::string_view path = Trim(rest);
        if (path.empty()) return RuleProblem::kHostsWithoutPath;
        rule->hostList = std::string(path);
    } else if (!word.empty()) {
        return RuleProblem::kUnexpectedWords;
    }
    return std::nullopt;
}

}  // namespace

std::string_view RuleProblemText(RuleProblem problem) {
    switch (problem) {
        case RuleProblem::kUnknownFigure:
            return "unknown figure (a kind word such as baidu, or a check box caption)";
        case RuleProblem::kNoCondition:
            return "a condition is missing: falls, rises, changes or returns";
        case RuleProblem::kUnknownCondition:
            return "unknown condition (falls, rises, changes or returns)";
        case RuleProblem::kOnlyChanges:
            return "this figure is not a number: only \"changes\" applies to it";
        case RuleProblem::kReturnsTakesNoAmount:
            return "\"returns\" takes no amount";
        case RuleProblem::kTextTakesNoAmount:
            return "this figure is not a number: it takes no amount";
        case RuleProblem::kBadAmount:
            return "the amount must be a positive number like 5 or 20%";
        case RuleProblem::kHostsWithoutPath:
            return "\"hosts\" needs the path of a host list file";
        case RuleProblem::kUnexpectedWords:
            return "unexpected words after the rule";
        case RuleProblem::kFileTooLarge:
            return "the rules file is larger than 256 KiB";
        case RuleProblem::kLineTooLong:
            return "the line is longer than 1024 bytes";
        case RuleProblem::kTooManyRules:
            return "more than 200 rules";
        case RuleProblem::kHostListUnreadable:
            return "cannot read the host list";
        case RuleProblem::kRulesFileUnreadable:
            return "cannot read the rules file (or it is larger than 256 KiB)";
    }
    // Reached only for a value outside the enum.
    return "unreadable rule";
}

std::string_view ConditionWord(AlertCondition condition) {
    switch (condition) {
        case AlertCondition::kFalls:
            return "falls";
        case AlertCondition::kRises:
            return "rises";
        case AlertCondition::kChanges:
            return "changes";
        case AlertCondition::kReturns:
            return "returns";
    }
    return "changes";
}

bool FigureIsNumber(Figure figure) {
    return !KindOf(figure).text;
}

ParsedAlertRules ParseAlertRules(std::string_view text) {
    ParsedAlertRules parsed;
    // Refusals past kMaxRefusals are dropped silently; the result is still not Ok once one was
    // recorded.
    const auto refuse = [&parsed](int line, RuleProblem problem) {
        if (parsed.refusals.size() < kMaxRefusals) {
            parsed.refusals.push_back({line, problem, std::string(RuleProblemText(problem))});
        }
    };
    if (text.size() > kMaxRuleFileBytes) {
        refuse(0, RuleProblem::kFileTooLarge);
        return parsed;
    }
    int number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // "\r\n" counts as one ending and a lone '\r' or '\n' as one each, so line numbers
            // match for all three conventions.
            text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
        }
        // Length is checked before the comment is cut, so a long comment also refuses its line.
        if (line.size() > kMaxRuleLineBytes) {
            refuse(number, RuleProblem::kLineTooLong);
            continue;
        }
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        // The check sits after empty lines are skipped: a 201st rule is refused and parsing stops,
        // while comments and blanks after 200 rules pass unnoticed.
        if (parsed.rules.size() == kMaxRules) {
            refuse(number, RuleProblem::kTooManyRules);
            break;
        }
        AlertRule rule;
        rule.text = Text(line);
        rule.line = number;
        // A refused line yields no rule; whatever ParseLine had filled in is discarded.
        if (const std::optional<RuleProblem> problem = ParseLine(line, &rule)) {
            refuse(number, *problem);
        } else {
            parsed.rules.push_back(std::move(rule));
        }
    }
    return parsed;
}
