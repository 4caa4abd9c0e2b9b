#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/failure_reason.h"

// The source column of a fail mark holds why the service gave no figure, "failed=WORD", so a
// later run can tell a blocked engine from a source that broke.
std::string FailureSource(FailureReason reason);
// The reason of a stored source; nullopt for an origin or anything else.
std::optional<FailureReason> FailureOfSource(std::string_view source);
