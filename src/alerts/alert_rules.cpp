#include "alerts/alert_rules.h"

#include <charconv>

#include "results/figure_columns.h"

namespace {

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
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

const FigureKind* FigureNamed(std::string_view name) {
    if (const FigureKind* kind = FindFigureKind(name)) return kind;
    for (const FigureColumn& column : kFigureColumns) {
        if (column.caption == name) return &KindOf(column.figure);
    }
    return nullptr;
}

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
    if (word.empty() || word.size() > 20) return false;
    for (char c : word) {
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *amount);
    return error == std::errc() && end == word.data() + word.size() && *amount > 0 &&
           *amount <= kMaxRuleAmount;
}

// One rule line, comment already cut; the reason of a refusal otherwise.
std::string ParseLine(std::string_view line, AlertRule* rule) {
    std::string_view rest = line;
    const std::string_view figureWord = NextWord(rest);
    const FigureKind* kind = FigureNamed(figureWord);
    if (kind == nullptr)
        return "unknown figure (a kind word such as baidu, or a check box caption)";
    rule->figure = kind->figure;

    const std::string_view conditionWord = NextWord(rest);
    if (conditionWord.empty()) return "a condition is missing: falls, rises, changes or returns";
    if (!ConditionNamed(conditionWord, &rule->condition)) {
        return "unknown condition (falls, rises, changes or returns)";
    }
    const bool number = FigureIsNumber(rule->figure);
    if (!number && rule->condition != AlertCondition::kChanges) {
        return "this figure is not a number: only \"changes\" applies to it";
    }

    std::string_view word = NextWord(rest);
    if (!word.empty() && word != "hosts") {
        if (rule->condition == AlertCondition::kReturns) return "\"returns\" takes no amount";
        if (!number) return "this figure is not a number: it takes no amount";
        if (!ReadAmount(word, &rule->amount, &rule->percent)) {
            return "the amount must be a positive number like 5 or 20%";
        }
        word = NextWord(rest);
    }
    if (word == "hosts") {
        const std::string_view path = Trim(rest);
        if (path.empty()) return "\"hosts\" needs the path of a host list file";
        rule->hostList = std::string(path);
    } else if (!word.empty()) {
        return "unexpected words after the rule";
    }
    return {};
}

}  // namespace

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
    const auto refuse = [&parsed](int line, std::string reason) {
        if (parsed.refusals.size() < kMaxRefusals)
            parsed.refusals.push_back({line, std::move(reason)});
    };
    if (text.size() > kMaxRuleFileBytes) {
        refuse(0, "the rules file is larger than 256 KiB");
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
            text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
        }
        if (line.size() > kMaxRuleLineBytes) {
            refuse(number, "the line is longer than 1024 bytes");
            continue;
        }
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (parsed.rules.size() == kMaxRules) {
            refuse(number, "more than 200 rules");
            break;
        }
        AlertRule rule;
        rule.text = Text(line);
        rule.line = number;
        if (std::string reason = ParseLine(line, &rule); !reason.empty()) {
            refuse(number, std::move(reason));
        } else {
            parsed.rules.push_back(std::move(rule));
        }
    }
    return parsed;
}
