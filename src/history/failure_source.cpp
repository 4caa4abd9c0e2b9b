/*
 * Builds and reads the "failed=WORD" source text, with ReasonWord and ReasonOfWord mapping between
 * the reason and its word.
 */
#include "history/failure_source.h"

namespace {

constexpr std::string_view kFailedMark = "failed=";

}  // namespace

std::string FailureSource(FailureReason reason) {
    std::string source(kFailedMark);
    source += ReasonWord(reason);
    return source;
}

std::optional<FailureReason> FailureOfSource(std::string_view source) {
    // Any source without the prefix gives nullopt before a word is looked up.
    if (!source.starts_with(kFailedMark)) return std::nullopt;
    source.remove_prefix(kFailedMark.size());
    return ReasonOfWord(source);
}
