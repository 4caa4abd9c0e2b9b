/*
 * Pulls the PageRank integer out of an Open PageRank JSON reply by searching the text rather than
 * parsing it. ReadOpenPageRank cuts out the first object after "response", and NumberField reads
 * the status and the rank from that slice only, so fields of later domains are never seen.
 */
#include "service/sources/page_rank/page_rank_reply.h"

#include <cstdlib>
#include <string>

namespace {

// The number after "key": in `object`, or nullopt.
std::optional<double> NumberField(std::string_view object, std::string_view key) {
    std::string quoted(1, '"');
    quoted.append(key).push_back('"');
    std::size_t at = object.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    at = object.find(':', at + quoted.size());
    if (at == std::string_view::npos) return std::nullopt;
    // Skips spaces and an opening quote after the colon, so both 200 and "200" are read as
    // numbers.
    ++at;
    while (at < object.size() && (object[at] == ' ' || object[at] == '"')) ++at;
    // At most 24 characters are copied, which gives strtod a NUL-terminated string; strtod stops
    // at the first character that cannot belong to a number.
    const std::string number(object.substr(at, 24));
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> ReadOpenPageRank(std::string_view json) {
    const std::size_t response = json.find("\"response\"");
    if (response == std::string_view::npos) return std::nullopt;
    const std::size_t open = json.find('{', response);
    if (open == std::string_view::npos) return std::nullopt;
    // The slice runs from the first '{' after "response" to the first '}' after that, or to the
    // end of the reply when there is none.
    const std::size_t close = json.find('}', open);
    const std::string_view first =
        json.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
    const auto status = NumberField(first, "status_code");
    const auto rank = NumberField(first, "page_rank_integer");
    // Written so that "nan" fails too: converting it to int is undefined.
    if (!status || *status != 200 || !rank || !(*rank >= 0 && *rank <= 10)) return std::nullopt;
    // A rank such as 3.7 passes the range check and truncates to 3.
    return static_cast<int>(*rank);
}
