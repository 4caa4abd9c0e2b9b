#include "service/serving/status_page.h"

#include <cstdint>

namespace {

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:.25em .6em;text-align:right}"
    "th:first-child,td:first-child{text-align:left}"
    "th{background:#eee}.warn{background:#fde2e2}";

std::string Cell(std::uint64_t n, bool warnWhenSet = false) {
    const std::string open = warnWhenSet && n > 0 ? "<td class=\"warn\">" : "<td>";
    return open + std::to_string(n) + "</td>";
}

std::string Duration(std::chrono::seconds uptime) {
    const auto s = uptime.count();
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min " +
           std::to_string(s % 60) + " s";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string StatusPage(const ServiceMetrics& metrics, const ServiceMetrics::Levels& levels,
                       std::string_view listen) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>zarkel-lookupd status</title><style>";
    page += kStyle;
    page += "</style></head><body>\n<h1>zarkel-lookupd " + EscapeHtml(ZARKEL_VERSION) + "</h1>\n";

    page +=
        "<h2>Replicas seen in the last minute</h2>\n<table><tr><th>replica</th>"
        "<th>up for</th><th>token required</th></tr>\n<tr><td>" +
        EscapeHtml(listen) + " (this one)</td><td>" + Duration(metrics.Uptime()) + "</td><td>" +
        (levels.tokenRequired ? "yes" : "no") + "</td></tr>\n</table>\n";

    page += "<h2>Queue</h2>\n<table><tr><th>what</th><th>now</th></tr>\n";
    page += "<tr><td>run plans held</td>" + Cell(levels.plansHeld) + "</tr>\n";
    page += "<tr><td>plan hosts not reached yet</td>" + Cell(levels.hostsAhead) + "</tr>\n";
    page += "<tr><td>longest wait of a plan for its program (ms)</td>" +
            Cell(static_cast<std::uint64_t>(levels.aheadLag.count())) + "</tr>\n";
    page += "<tr><td>body and plan bytes held</td>" + Cell(levels.budgetHeldBytes) + "</tr>\n";
    page += "<tr><td>body and plan budget</td>" + Cell(levels.budgetLimitBytes) + "</tr>\n";
    page += "<tr><td>answers from the cache</td>" + Cell(metrics.CacheHits()) + "</tr>\n";
    page += "</table>\n";

    // One row per figure kind; the engines' "blocked" column counts answers in back-off.
    page += "<h2>Answers by figure and outcome</h2>\n<table><tr><th>figure</th>";
    for (std::size_t o = 0; o < ServiceMetrics::kOutcomeCount; ++o) {
        page += "<th>" + EscapeHtml(ServiceMetrics::OutcomeName(o)) + "</th>";
    }
    page += "</tr>\n";
    for (std::size_t k = 0; k < ServiceMetrics::kKindCount; ++k) {
        page += "<tr><td>" + EscapeHtml(ServiceMetrics::KindName(k)) + "</td>";
        for (std::size_t o = 0; o < ServiceMetrics::kOutcomeCount; ++o) {
            page += Cell(metrics.Answers(k, o), o >= 3);
        }
        page += "</tr>\n";
    }
    page +=
        "</table>\n<p>Counts since the start of this replica. The same figures for "
        "Prometheus: <a href=\"/metrics\">/metrics</a>.</p>\n</body></html>\n";
    return page;
}
