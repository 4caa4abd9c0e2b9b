#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "protocol/figure_origin.h"

// How the window words where a figure came from: "来源：..." with the server, provider or list
// date, and whether it is an estimate.
Text OriginDescription(const FigureOrigin& origin);
// The same for a stored source (an origin's wire form) and estimate flag; empty for a source
// that is empty or not understood.
Text StoredOriginDescription(std::string_view source, bool estimate);
