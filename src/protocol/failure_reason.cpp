/*
 * Maps each failure reason to its wire word and back by a linear scan of one shared table, so the
 * two directions always agree.
 */
#include "protocol/failure_reason.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<FailureReason, std::string_view>, 5> kWords{{
    {FailureReason::kUnreachable, "unreachable"},
    {FailureReason::kBlocked, "blocked"},
    {FailureReason::kRankListMissing, "rank-list-missing"},
    {FailureReason::kKeyRefused, "key-refused"},
    {FailureReason::kNotAHost, "not-a-host"},
}};

}  // namespace

std::string_view ReasonWord(FailureReason reason) {
    for (const auto& [r, word] : kWords) {
        if (r == reason) return word;
    }
    // An enum value that is missing from the table gives an empty word.
    return {};
}

std::optional<FailureReason> ReasonOfWord(std::string_view word) {
    for (const auto& [reason, w] : kWords) {
        if (w == word) return reason;
    }
    return std::nullopt;
}
