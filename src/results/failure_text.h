#pragma once

#include <optional>
#include <string_view>

#include "protocol/failure_reason.h"

// The tooltip of a fail mark: why the cell has no figure, or that nobody said why.
std::string_view FailureText(std::optional<FailureReason> reason);

// The reason in a word or two, for the run summary's count by reason.
std::string_view FailureShortText(FailureReason reason);

inline constexpr FailureReason kFailureReasons[] = {
    FailureReason::kUnreachable, FailureReason::kBlocked,  FailureReason::kRankListMissing,
    FailureReason::kKeyRefused,  FailureReason::kNotAHost,
};
