#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/figure_kinds.h"

// The request target of one lookup: "/get.php?KIND&ADDRESS&TAG". The address goes in as the
// list holds it; the fetch makes the bytes safe for the wire.
std::string LookupTarget(const FigureKind& figure, std::string_view address);

// One lookup request as the service reads it.
struct LookupRequest {
    std::string kind;
    std::string address;  // percent-decoded bytes
    std::string tag;
};

// Reads the query part of a request target. The kind ends at the first "&" and the tag
// starts after the last, so an address that holds "&" arrives whole. nullopt without two
// "&".
std::optional<LookupRequest> ParseLookupRequest(std::string_view target);
