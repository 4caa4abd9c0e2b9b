/*
 * Encodes and decodes the answer record shared through Redis. WriteSharedAnswer emits the header,
 * the optional reason and origin lines, then each figure with its length in front.
 * ReadSharedAnswer walks the same order with TakeLine, checks each kind word and length against
 * fixed bounds, and refuses the whole record on any breach. Because figures are counted by length
 * rather than ended by a newline, a figure may itself hold newlines.
 */
#include "service/redis/shared_answer.h"

#include <cstddef>

#include "protocol/failure_reason.h"

namespace {

constexpr std::string_view kHeader = "zarkel-answer 1\n";
constexpr std::size_t kMaxKinds = 32;
constexpr std::size_t kMaxKindBytes = 32;
constexpr std::size_t kMaxFigureBytes = 1 << 20;

// Splits off the text before the next newline and moves `rest` past it; when no newline remains it
// returns nullopt and `rest` is left as it was.
std::optional<std::string_view> TakeLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

bool KindWord(std::string_view word) {
    if (word.empty() || word.size() > kMaxKindBytes) return false;
    for (const char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Seven digits allow values up to 9999999, so the 1 MiB bound below is what actually limits a
// figure.
std::optional<std::size_t> Length(std::string_view digits) {
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    std::size_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value > kMaxFigureBytes) return std::nullopt;
    return value;
}

void Append(std::string& record, std::string_view kind, std::string_view figure) {
    record.append(kind).append(" ").append(std::to_string(figure.size())).append("\n");
    record.append(figure).append("\n");
}

}  // namespace

std::string WriteSharedAnswer(const std::string& kind, const SourceAnswer& answer) {
    std::string record(kHeader);
    if (answer.reason) record.append("reason ").append(ReasonWord(*answer.reason)).append("\n");
    if (answer.origin) record.append("origin ").append(OriginText(*answer.origin)).append("\n");
    Append(record, kind, answer.figure);
    for (const auto& [otherKind, figure] : answer.others) Append(record, otherKind, figure);
    return record;
}

std::optional<SourceAnswer> ReadSharedAnswer(std::string_view record, std::string_view kind) {
    // A reason line is looked for only before an origin line, the order the writer uses.
    if (!record.starts_with(kHeader)) return std::nullopt;
    std::string_view rest = record.substr(kHeader.size());
    SourceAnswer answer;
    bool found = false;
    if (rest.starts_with("reason ")) {
        const auto line = TakeLine(rest);
        if (!line) return std::nullopt;
        // A word this side does not know leaves the failure without a reason.
        answer.reason = ReasonOfWord(line->substr(7));
    }
    if (rest.starts_with("origin ")) {
        const auto line = TakeLine(rest);
        if (!line) return std::nullopt;
        // An origin out of form is dropped, the figures kept.
        answer.origin = ReadOrigin(line->substr(7));
    }
    std::size_t kinds = 0;
    while (!rest.empty()) {
        // At most 32 kind lines are accepted, the asked kind included.
        if (++kinds > kMaxKinds) return std::nullopt;
        const auto line = TakeLine(rest);
        if (!line) return std::nullopt;
        const std::size_t blank = line->find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        const std::string_view word = line->substr(0, blank);
        const auto length = Length(line->substr(blank + 1));
        // The figure must be followed by exactly one newline. With "rank 3\n123\n" left, the word
        // is "rank" and the length 3; rest is then "123\n", its size 4 is at least 3+1, and
        // rest[3] is '\n', so the figure is "123".
        if (!KindWord(word) || !length || rest.size() < *length + 1 || rest[*length] != '\n') {
            return std::nullopt;
        }
        const std::string_view figure = rest.substr(0, *length);
        rest.remove_prefix(*length + 1);
        // If the asked kind repeats, its first figure is kept and later ones go to `others` with
        // every other kind.
        if (word == kind && !found) {
            answer.figure = std::string(figure);
            found = true;
        } else {
            answer.others.emplace_back(std::string(word), std::string(figure));
        }
    }
    if (!found) return std::nullopt;
    return answer;
}
