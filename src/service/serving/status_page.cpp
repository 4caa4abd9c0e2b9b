/*
 * Builds the HTML status page from the same counters and levels as the metrics text: replicas,
 * egress identities, engines with per-identity pacing, queue and budget levels, Redis when shared,
 * and a grid of answers by kind and outcome. Each section comes from its own helper, and
 * StatusPage joins them in a fixed order. Text taken from the levels, the replica list and the
 * kind and outcome names passes through EscapeHtml, while numbers go into cells as they are. Cells
 * that deserve attention get the warn class, which kStyle highlights.
 */
#include "service/serving/status_page.h"

#include <algorithm>
#include <cstdint>

#include "service/redis/redis_counters.h"

namespace {

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:.25em .6em;text-align:right}"
    "th:first-child,td:first-child{text-align:left}"
    "th{background:#eee}td.text{text-align:left}.warn{background:#fde2e2}";

// The cell is highlighted only when the caller asks for it and the count is nonzero, so a zero
// stays plain.
std::string Cell(std::uint64_t n, bool warnWhenSet = false) {
    const std::string open = warnWhenSet && n > 0 ? "<td class=\"warn\">" : "<td>";
    return open + std::to_string(n) + "</td>";
}

// A cell of text, left-aligned unlike the counts.
std::string TextCell(std::string_view text, bool warn = false) {
    // A warned text cell carries both classes, keeping the left alignment of text and adding the
    // highlight.
    return (warn ? "<td class=\"text warn\">" : "<td class=\"text\">") + EscapeHtml(text) + "</td>";
}

// A cell of a figure with its unit, right-aligned as the counts.
std::string FigureCell(std::string_view text, bool warn = false) {
    return (warn ? "<td class=\"warn\">" : "<td>") + EscapeHtml(text) + "</td>";
}

// Rounds to the nearest tenth of a second before splitting. For example, 1234 ms gives (1234 + 50)
// / 100 = 12 tenths, shown as "1.2 s", and 1250 ms gives 13 tenths, "1.3 s".
std::string SecondsText(std::chrono::milliseconds duration) {
    const auto tenths = (duration.count() + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Hours do not roll over into days: 90061 s gives "25 h 1 min 1 s".
std::string Duration(std::chrono::seconds uptime) {
    const auto s = uptime.count();
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min " +
           std::to_string(s % 60) + " s";
}

// This replica's row always comes first, built from its own name, version and uptime. Its entry in
// the roster is skipped when the names match, so it is not listed twice. The note below the table
// tells apart a replica with no shared state from a roster that could not be asked.
std::string ReplicaTable(const ReplicaList& replicas, bool tokenRequired) {
    std::string html =
        "<h2>Replicas seen in the last minute</h2>\n<table><tr><th>replica</th>"
        "<th>version</th><th>last seen</th></tr>\n";
    html += "<tr>" + TextCell(replicas.self + " (this one)") + TextCell(ZARKEL_VERSION) +
            "<td>now, up for " + Duration(replicas.selfUptime) + "</td></tr>\n";
    if (replicas.seen) {
        for (const ReplicaSeen& other : *replicas.seen) {
            if (other.name == replicas.self) continue;
            html += "<tr>" + TextCell(other.name) + TextCell(other.version) + "<td>" +
                    std::to_string(other.ago.count()) + " s ago</td></tr>\n";
        }
    }
    html += "</table>\n<p>";
    if (!replicas.shared) {
        html += "No shared state: this replica works alone. ";
    } else if (!replicas.seen) {
        html +=
            "<span class=\"warn\">Redis is not answering: the other replicas cannot be "
            "listed.</span> ";
    }
    html += std::string("Requests ") + (tokenRequired ? "must" : "need not") +
            " carry the token.</p>\n";
    return html;
}

std::string IdentityTable(const std::vector<EgressPool::State>& identities) {
    std::string html =
        "<h2>Egress identities</h2>\n<table><tr><th>identity</th><th>state</th>"
        "<th>failures in a row</th></tr>\n";
    for (const EgressPool::State& identity : identities) {
        // An identity is set aside while time remains on asideLeft. Otherwise the state text
        // separates an identity with failures in a row from one without.
        const bool aside = identity.asideLeft.count() > 0;
        const std::string state =
            aside ? "set aside, tried again in " + SecondsText(identity.asideLeft)
                  : (identity.failuresInARow > 0 ? "in use, failing" : "in use");
        html += "<tr>" + TextCell(identity.name) + TextCell(state, aside) +
                Cell(identity.failuresInARow) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string EngineTables(const ServiceMetrics::Levels& levels) {
    std::string html =
        "<h2>Engines</h2>\n<table><tr><th>engine</th><th>interval per identity</th>"
        "<th>turns booked</th><th>identities in back-off</th></tr>\n";
    // For each engine, sums turns over all identities and counts the identities whose back-off
    // still runs. Pace lines for URLs missing from levels.engines are left out of this table but
    // still appear in the per-identity table below. The same interval is shown for every engine.
    for (const std::string& engine : levels.engines) {
        std::uint64_t turns = 0;
        std::uint64_t blocked = 0;
        for (const CountedPaceBook::Line& line : levels.paces) {
            if (line.server != engine) continue;
            turns += line.turns;
            if (line.backOffLeft.count() > 0) ++blocked;
        }
        html += "<tr>" + TextCell(engine) + FigureCell(SecondsText(levels.engineInterval)) +
                Cell(turns) + Cell(blocked, true) + "</tr>\n";
    }
    html +=
        "</table>\n<h2>Pace and back-offs per engine and identity</h2>\n<table><tr>"
        "<th>engine</th><th>identity</th><th>turns booked</th><th>waited for a turn</th>"
        "<th>time waited</th><th>back-offs begun here</th><th>back-off left</th></tr>\n";
    for (const CountedPaceBook::Line& line : levels.paces) {
        const bool blocked = line.backOffLeft.count() > 0;
        html += "<tr>" + TextCell(line.server) + TextCell(line.identity) + Cell(line.turns) +
                Cell(line.waits) + FigureCell(SecondsText(line.waited)) + Cell(line.backOffs) +
                FigureCell(blocked ? SecondsText(line.backOffLeft) : "none", blocked) + "</tr>\n";
    }
    // With no pace lines yet, a single placeholder row spans all seven columns.
    if (levels.paces.empty()) {
        html += "<tr><td colspan=\"7\">No engine asked yet.</td></tr>\n";
    }
    return html + "</table>\n";
}

// The state row is highlighted while Redis is not answering. Among the counts, only calls without
// an answer are highlighted when nonzero.
std::string RedisTable(const RedisCounters& redis, bool up) {
    const auto n = [](const std::atomic<std::uint64_t>& value) {
        return value.load(std::memory_order_relaxed);
    };
    std::string html =
        "<h2>Shared state on Redis</h2>\n<table><tr><th>what</th><th>now</th></tr>\n";
    html += "<tr><td>state</td>" + TextCell(up ? "in use" : "not answering: working alone", !up) +
            "</tr>\n";
    html += "<tr><td>calls without an answer</td>" + Cell(n(redis.errors), true) + "</tr>\n";
    html += "<tr><td>calls made in memory while it was down</td>" + Cell(n(redis.fallbacks)) +
            "</tr>\n";
    html += "<tr><td>reconnections</td>" + Cell(n(redis.reconnects)) + "</tr>\n";
    html += "<tr><td>lookups that waited for another replica</td>" + Cell(n(redis.leaseWaits)) +
            "</tr>\n";
    html += "<tr><td>leases taken over</td>" + Cell(n(redis.leaseTakeovers)) + "</tr>\n";
    return html + "</table>\n";
}

}  // namespace

// Escapes the five characters that matter in HTML text and quoted attribute values. Every other
// byte, including multibyte UTF-8, is copied as it is.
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

// Sections come in a fixed order and the answers grid is last. Its header row is built from
// OutcomeName over the same indices that Answers(k, o) reads, so each column lines up with its
// counts.
std::string StatusPage(const ServiceMetrics& metrics, const ServiceMetrics::Levels& levels,
                       const ReplicaList& replicas) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>zarkel-lookupd status</title><style>";
    page += kStyle;
    page += "</style></head><body>\n<h1>zarkel-lookupd " + EscapeHtml(ZARKEL_VERSION) + "</h1>\n";

    page += ReplicaTable(replicas, levels.tokenRequired);
    page += IdentityTable(levels.identities);
    page += EngineTables(levels);
    page += "<h2>Queue</h2>\n<table><tr><th>what</th><th>now</th></tr>\n";
    page += "<tr><td>run plans held</td>" + Cell(levels.plansHeld) + "</tr>\n";
    page += "<tr><td>plan hosts not reached yet</td>" + Cell(levels.hostsAhead) + "</tr>\n";
    // The lag is shown here in whole milliseconds, unlike the seconds used by the metrics text.
    page += "<tr><td>longest wait of a plan for its program (ms)</td>" +
            Cell(static_cast<std::uint64_t>(levels.aheadLag.count())) + "</tr>\n";
    page += "<tr><td>body and plan bytes held</td>" + Cell(levels.budgetHeldBytes) + "</tr>\n";
    page += "<tr><td>body and plan budget</td>" + Cell(levels.budgetLimitBytes) + "</tr>\n";
    page += "<tr><td>answers from the cache</td>" + Cell(metrics.CacheHits()) + "</tr>\n";
    page += "</table>\n";
    // When no state is shared there is no Redis section at all.
    if (levels.redis != nullptr) page += RedisTable(*levels.redis, levels.redisUp);

    // One row per figure kind; the engines' "blocked" column counts answers in back-off.
    page += "<h2>Answers by figure and outcome</h2>\n<table><tr><th>figure</th>";
    for (std::size_t o = 0; o < ServiceMetrics::kOutcomeCount; ++o) {
        page += "<th>" + EscapeHtml(ServiceMetrics::OutcomeName(o)) + "</th>";
    }
    page += "</tr>\n";
    for (std::size_t k = 0; k < ServiceMetrics::kKindCount; ++k) {
        page += "<tr><td>" + EscapeHtml(ServiceMetrics::KindName(k)) + "</td>";
        for (std::size_t o = 0; o < ServiceMetrics::kOutcomeCount; ++o) {
            // Columns from index 3 onward, failed and each reason, are highlighted when nonzero.
            // Found, cached and not configured never are.
            page += Cell(metrics.Answers(k, o), o >= 3);
        }
        page += "</tr>\n";
    }
    page +=
        "</table>\n<p>Counts since the start of this replica. The same figures for "
        "Prometheus: <a href=\"/metrics\">/metrics</a>.</p>\n</body></html>\n";
    return page;
}
