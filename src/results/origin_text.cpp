/*
 * Turns a figure's origin into its tooltip line: the kind of source, an optional detail and an
 * estimate mark; a stored source is read back with ReadOrigin first.
 */
#include "results/origin_text.h"

namespace {

std::string_view KindText(OriginKind kind) {
    switch (kind) {
        case OriginKind::kEnginePage:
            return "搜索引擎页面";
        case OriginKind::kProvider:
            return "服务商接口";
        case OriginKind::kRdap:
            return "RDAP 服务器";
        case OriginKind::kWhois:
            return "WHOIS 服务器";
        case OriginKind::kRankList:
            return "排名列表";
        case OriginKind::kSitePage:
            return "网站首页";
        case OriginKind::kDns:
            return "域名解析";
    }
    return "";
}

// Hosts and dates are ASCII; anything else in a detail shows as "?", never as stray bytes.
std::string PrintableDetail(std::string_view detail) {
    std::string out;
    // A space and every byte of a non-ASCII character fail the test, each becoming one "?",
    // whether char is signed or not.
    for (const char c : detail) out += c > 0x20 && c < 0x7F ? c : '?';
    return out;
}

}  // namespace

Text OriginDescription(const FigureOrigin& origin) {
    Text text = "来源：";
    text += KindText(origin.kind);
    if (!origin.detail.empty()) {
        // A rank list's detail is its date and gets a date label.
        text += origin.kind == OriginKind::kRankList ? "，日期 " : " ";
        text += PrintableDetail(origin.detail);
    }
    if (origin.estimate) text += "（估算值）";
    return text;
}

Text StoredOriginDescription(std::string_view source, bool estimate) {
    auto origin = ReadOrigin(source);
    if (!origin) return {};
    origin->estimate = estimate;
    return OriginDescription(*origin);
}
