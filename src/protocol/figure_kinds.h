#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The figures of the lookup protocol, in query order.
enum class Figure {
    kBaiduWeight,
    kPageRank,
    kBaiduIndex,
    kSiteIp,
    kOutLinks,
    kFounded,
    kSiteTitle,
    kAlexa,
    kBaiduDayIndex,
    kSogouIndex,
    kSogouWeight,
    kIndex360,
};

inline constexpr int kFigureCount = 12;

// The search engine a figure is asked of; each engine paces its requests on its own.
enum class Engine { kNone, kBaidu, kSogou, k360 };

// How both sides know a figure: the kind word of the request, the tag that must come with it,
// whether its answer is text rather than a number, and what feeds the service's source.
struct FigureKind {
    Figure figure;
    std::string_view kind;
    std::string_view tag;
    bool text;
    bool needsKey;  // without its key the answer is kNotConfigured
    bool rankList;  // read from the downloaded rank list
    Engine engine;
};

inline constexpr std::array<FigureKind, kFigureCount> kFigureKinds{{
    {Figure::kBaiduWeight, "baidupr", "61038", false, true, false, Engine::kNone},
    {Figure::kPageRank, "pr", "27593", false, true, false, Engine::kNone},
    {Figure::kBaiduIndex, "baidu", "36259", false, false, false, Engine::kBaidu},
    {Figure::kSiteIp, "ip", "30472", true, false, false, Engine::kNone},
    {Figure::kOutLinks, "daochu", "18065", false, false, false, Engine::kNone},
    {Figure::kFounded, "whois", "70249", true, false, false, Engine::kNone},
    {Figure::kSiteTitle, "title", "52610", true, false, false, Engine::kNone},
    {Figure::kAlexa, "alexa", "94305", false, false, true, Engine::kNone},
    {Figure::kBaiduDayIndex, "sl1", "25147", false, false, false, Engine::kBaidu},
    {Figure::kSogouIndex, "sogousl", "80931", false, false, false, Engine::kSogou},
    {Figure::kSogouWeight, "sogoupr", "16290", false, true, false, Engine::kNone},
    {Figure::kIndex360, "haosousl", "48061", false, false, false, Engine::k360},
}};

constexpr std::size_t IndexOf(Figure figure) {
    return static_cast<std::size_t>(figure);
}

constexpr const FigureKind& KindOf(Figure figure) {
    return kFigureKinds[IndexOf(figure)];
}

constexpr std::string_view KindWord(Figure figure) {
    return KindOf(figure).kind;
}

// The row of a kind word; nullptr for a word the protocol does not know.
constexpr const FigureKind* FindFigureKind(std::string_view kind) {
    for (const FigureKind& row : kFigureKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

constexpr bool RowsInFigureOrder() {
    for (std::size_t i = 0; i < kFigureKinds.size(); ++i) {
        if (IndexOf(kFigureKinds[i].figure) != i) return false;
    }
    return true;
}
static_assert(RowsInFigureOrder(), "row i of kFigureKinds is Figure i");

// The service finds a figure by its kind word alone.
constexpr bool KindWordsDiffer() {
    for (std::size_t i = 0; i < kFigureKinds.size(); ++i) {
        if (FindFigureKind(kFigureKinds[i].kind) != &kFigureKinds[i]) return false;
    }
    return true;
}
static_assert(KindWordsDiffer(), "no two figures share a kind word");
