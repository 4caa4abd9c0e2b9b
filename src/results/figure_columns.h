#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "protocol/figure_kinds.h"

// How the window shows one column of the result table.
struct ColumnLook {
    std::string_view title;
    int width;  // at start, and what the column's check box restores
    bool centred;
    std::string_view exportHeader;  // row 1 of an exported workbook
};

// A client rectangle of the main window, laid out for a 12-pixel dialog font. Plain numbers,
// so that the table stays free of widgets.
struct WindowPlace {
    int x;
    int y;
    int width;
    int height;
};

// What the window shows of one figure: the check box that selects it and its result column.
// Row i is result column i + 1; column order is query order.
struct FigureColumn {
    Figure figure;
    std::string_view checkBox;  // objectName of the main window's check box
    std::string_view caption;   // the check box's caption
    ColumnLook look;
    WindowPlace checkPlace;
    // A run looks up one group of an address's figures, then checks for a stop.
    int lookupGroup;
    // A rank: the smaller number is the better one, so a fall is tinted as the rise.
    bool lowerIsBetter = false;
};

// Column 0: the site address.
inline constexpr ColumnLook kAddressColumn{"网址", 150, false, "网址"};

inline constexpr int kResultColumnCount = 1 + kFigureCount;

// Two export headers differ from the table's titles ("网站ip", "360收录(好搜)").
// clang-format off
inline constexpr std::array<FigureColumn, kFigureCount> kFigureColumns{{
    // figure, check box, caption,
    //     {title, width, centred, export header}, check box place, lookup group[, lower is better]
    {Figure::kBaiduWeight, "BaiduWeightCheck", "百度权重",
        {"百度权重", 60, true, "百度权重"}, {16, 24, 80, 24}, 1},
    {Figure::kPageRank, "PrCheck", "谷歌PR",
        {"PR", 30, true, "PR"}, {88, 24, 80, 24}, 1},
    {Figure::kBaiduIndex, "BaiduIndexCheck", "百度收录",
        {"百度收录", 60, true, "百度收录"}, {152, 24, 80, 24}, 1},
    {Figure::kSiteIp, "SiteIpCheck", "网站IP",
        {"网站IP", 100, true, "网站ip"}, {224, 24, 80, 24}, 1},
    {Figure::kOutLinks, "OutLinksCheck", "导出链接",
        {"导出链接", 60, true, "导出链接"}, {296, 24, 80, 24}, 1},
    {Figure::kFounded, "FoundedCheck", "建站时间",
        {"建站时间", 60, true, "建站时间"}, {368, 24, 80, 24}, 1},
    {Figure::kSiteTitle, "SiteTitleCheck", "网站标题",
        {"网站标题", 100, true, "网站标题"}, {440, 24, 72, 24}, 1},
    {Figure::kAlexa, "AlexaCheck", "alexa",
        {"alexa", 50, true, "alexa"}, {16, 48, 80, 24}, 1, true},
    {Figure::kBaiduDayIndex, "BaiduDayIndexCheck", "百度一天收录",
        {"百度一天收录", 84, true, "百度一天收录"}, {88, 48, 96, 24}, 1},
    {Figure::kSogouIndex, "SogouIndexCheck", "搜狗收录",
        {"搜狗收录", 60, true, "搜狗收录"}, {224, 48, 80, 24}, 2},
    {Figure::kSogouWeight, "SogouWeightCheck", "搜狗权重",
        {"搜狗权重", 60, true, "搜狗权重"}, {296, 48, 80, 24}, 2},
    {Figure::kIndex360, "Index360Check", "360收录",
        {"360收录", 60, true, "360收录(好搜)"}, {368, 48, 72, 24}, 2},
}};
// clang-format on

constexpr bool ColumnsInFigureOrder() {
    for (std::size_t i = 0; i < kFigureColumns.size(); ++i) {
        if (kFigureColumns[i].figure != kFigureKinds[i].figure) return false;
    }
    return true;
}
static_assert(ColumnsInFigureOrder(), "row i of kFigureColumns shows kFigureKinds row i");

// The one figure whose box is ticked when the program starts.
inline constexpr Figure kInitiallyTicked = Figure::kBaiduWeight;

constexpr int ColumnOf(Figure figure) {
    return static_cast<int>(IndexOf(figure)) + 1;
}

constexpr const FigureColumn& FigureColumnOf(Figure figure) {
    return kFigureColumns[IndexOf(figure)];
}

// The figure shown in a result column; nullopt for column 0 and any column past the last.
constexpr std::optional<Figure> FigureAtColumn(int column) {
    if (column < 1 || column > kFigureCount) return std::nullopt;
    return kFigureColumns[static_cast<std::size_t>(column - 1)].figure;
}

// The look of result column 0 to kResultColumnCount - 1.
constexpr const ColumnLook& ColumnLookAt(int column) {
    return column == 0 ? kAddressColumn : kFigureColumns[static_cast<std::size_t>(column - 1)].look;
}

// The row of a kind word; nullptr for a word the protocol does not know.
constexpr const FigureColumn* FindFigureColumn(std::string_view kind) {
    const FigureKind* row = FindFigureKind(kind);
    return row == nullptr ? nullptr : &FigureColumnOf(row->figure);
}
