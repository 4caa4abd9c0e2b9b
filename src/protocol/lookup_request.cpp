/*
 * Builds and reads the lookup target "/get.php?KIND&ADDRESS&TAG". LookupTarget joins the three
 * parts raw, and ParseLookupRequest splits on the first and last "&" and percent-decodes each
 * part.
 */
#include "protocol/lookup_request.h"

#include "protocol/percent_encoding.h"

std::string LookupTarget(const FigureKind& figure, std::string_view address) {
    std::string target;
    // The 16 covers "/get.php?" (9 bytes) and the two "&", with a little to spare.
    target.reserve(16 + figure.kind.size() + address.size() + figure.tag.size());
    target.append("/get.php?")
        .append(figure.kind)
        .append("&")
        .append(address)
        .append("&")
        .append(figure.tag);
    return target;
}

std::optional<LookupRequest> ParseLookupRequest(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    // Anything from "#" on is a fragment and is dropped before the split.
    query = query.substr(0, query.find('#'));
    const std::size_t first = query.find('&');
    const std::size_t last = query.rfind('&');
    // A single "&" makes first equal last: "?k&a" gives nullopt.
    if (first == std::string_view::npos || first == last) return std::nullopt;
    LookupRequest parsed;
    parsed.kind = PercentDecode(query.substr(0, first));
    parsed.address = PercentDecode(query.substr(first + 1, last - first - 1));
    parsed.tag = PercentDecode(query.substr(last + 1));
    return parsed;
}
