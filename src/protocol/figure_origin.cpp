/*
 * Writes a figure's origin as its kind word, an optional percent-encoded "=detail" and an
 * ";estimate" suffix, and parses that text back, refusing anything malformed or oversized. Both
 * directions share one word table.
 */
#include "protocol/figure_origin.h"

#include <array>
#include <utility>

#include "protocol/percent_encoding.h"

namespace {

constexpr std::array<std::pair<OriginKind, std::string_view>, 7> kWords{{
    {OriginKind::kEnginePage, "engine"},
    {OriginKind::kProvider, "provider"},
    {OriginKind::kRdap, "rdap"},
    {OriginKind::kWhois, "whois"},
    {OriginKind::kRankList, "rank-list"},
    {OriginKind::kSitePage, "site"},
    {OriginKind::kDns, "dns"},
}};

constexpr std::string_view kEstimateMark = ";estimate";

std::optional<OriginKind> KindOfWord(std::string_view word) {
    for (const auto& [kind, w] : kWords) {
        if (w == word) return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string_view OriginWord(OriginKind kind) {
    for (const auto& [k, word] : kWords) {
        if (k == kind) return word;
    }
    return {};
}

std::string OriginText(const FigureOrigin& origin) {
    std::string text(OriginWord(origin.kind));
    if (!origin.detail.empty()) {
        // The detail is cut to kOriginDetailLimit bytes before encoding, so ReadOrigin's size
        // check accepts whatever is written here.
        text += '=';
        AppendPercentEncoded(text, std::string_view(origin.detail).substr(0, kOriginDetailLimit),
                             KeptBytes::kUnreserved);
    }
    if (origin.estimate) text += kEstimateMark;
    return text;
}

std::optional<FigureOrigin> ReadOrigin(std::string_view text) {
    // Each detail byte encodes to at most three characters, and the 64 leaves room for the kind
    // word and the mark, so oversized input is refused before any decoding.
    if (text.size() > kOriginDetailLimit * 3 + 64) return std::nullopt;
    FigureOrigin origin;
    // The mark is removed first, so "rdap=example.org;estimate" leaves kind rdap and detail
    // example.org.
    if (text.ends_with(kEstimateMark)) {
        origin.estimate = true;
        text.remove_suffix(kEstimateMark.size());
    }
    const std::size_t equals = text.find('=');
    const auto kind = KindOfWord(text.substr(0, equals));
    if (!kind) return std::nullopt;
    origin.kind = *kind;
    if (equals == std::string_view::npos) return origin;
    const std::string_view encoded = text.substr(equals + 1);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // Both hex digits must lie inside the text, so a "%4" at the end is refused.
            if (i + 2 >= encoded.size()) return std::nullopt;
            if (HexDigitValue(encoded[i + 1]) < 0 || HexDigitValue(encoded[i + 2]) < 0) {
                return std::nullopt;
            }
            i += 2;
        } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~')) {
            return std::nullopt;
        }
    }
    origin.detail = PercentDecode(encoded);
    // An empty decoded detail is refused, so "rdap=" fails while "rdap" alone is valid.
    if (origin.detail.empty() || origin.detail.size() > kOriginDetailLimit) return std::nullopt;
    return origin;
}
