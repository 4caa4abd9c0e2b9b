/*
 * Maps a status code to its reason phrase by a linear search of a fixed table of the statuses the
 * server sends; a code not in the table yields an empty view.
 */
#include "platform/http_status.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<int, std::string_view>, 18> kStatusTexts = {{
    {100, "Continue"},
    {200, "OK"},
    {204, "No Content"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {413, "Content Too Large"},
    {417, "Expectation Failed"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
}};

}  // namespace

// The returned view points into a string literal, so it stays valid for the whole run and needs no
// copy.
std::string_view HttpStatusText(int status) {
    const auto found = std::find_if(kStatusTexts.begin(), kStatusTexts.end(),
                                    [status](const auto& row) { return row.first == status; });
    return found == kStatusTexts.end() ? std::string_view() : found->second;
}
