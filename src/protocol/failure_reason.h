#pragma once

#include <optional>
#include <string_view>

// Why the service answered kNoFigure, sent beside it in the reply header kReasonHeader so the
// body stays "-1". The words are the wire form; the window gives each its own text.
enum class FailureReason {
    kUnreachable,  // the engine, provider or site could not be reached (name, refused, time-out)
    kBlocked,      // the engine showed a verification page, or is in back-off after one
    kRankListMissing,  // the rank list has not been downloaded yet
    kKeyRefused,       // the provider refused the key, or rate-limited it
    kNotAHost,         // the address is not a host name the service can look up
};

inline constexpr std::string_view kReasonHeader = "X-Zarkel-Reason";

std::string_view ReasonWord(FailureReason reason);
// The reason of a header value; nullopt for a word this side does not know (a newer service).
std::optional<FailureReason> ReasonOfWord(std::string_view word);
