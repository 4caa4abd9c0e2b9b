#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/desk/figure_source.h"

// The answers of one lookup as a service leaves them in Redis for the others waiting on it:
// "zarkel-answer 1\n", an optional "reason WORD\n", an optional "origin ORIGIN\n" (the wire
// form of figure_origin.h), then per kind "KIND LENGTH\n" and the
// figure's bytes and "\n". `kind` is the figure asked for, the others go with it.
std::string WriteSharedAnswer(const std::string& kind, const SourceAnswer& answer);

// The answer for `kind` out of such a record (the other kinds in `others`); nullopt when the
// record is malformed, beyond its bounds or lacks `kind`.
std::optional<SourceAnswer> ReadSharedAnswer(std::string_view record, std::string_view kind);
