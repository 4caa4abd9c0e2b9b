#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where a figure came from, sent beside it in the reply header kOriginHeader so the body stays
// the bare figure. Wire form: "WORD" or "WORD=DETAIL", then ";estimate" when the figure is
// one; DETAIL is percent-encoded and at most kOriginDetailLimit bytes before encoding.
enum class OriginKind {
    kEnginePage,  // an engine's result page; the detail is the engine's host
    kProvider,    // a provider's API; the detail names the provider
    kRdap,        // an RDAP server; the detail is its host
    kWhois,       // a WHOIS server; the detail is its host
    kRankList,    // a rank list; the detail is the list's date
    kSitePage,    // the site's own page
    kDns,         // the name service
};

struct FigureOrigin {
    OriginKind kind = OriginKind::kEnginePage;
    std::string detail;
    bool estimate = false;

    bool operator==(const FigureOrigin&) const = default;
};

inline constexpr std::string_view kOriginHeader = "X-Zarkel-Source";
inline constexpr std::size_t kOriginDetailLimit = 200;

std::string_view OriginWord(OriginKind kind);
// The wire form; a longer detail is cut to kOriginDetailLimit bytes.
std::string OriginText(const FigureOrigin& origin);
// The origin of a wire form; nullopt for a word this side does not know, a detail that is too
// long or badly encoded, or anything else out of form.
std::optional<FigureOrigin> ReadOrigin(std::string_view text);
