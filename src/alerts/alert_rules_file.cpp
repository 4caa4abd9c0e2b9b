/*
 * Reads rules files and their host lists from disk. Bytes are read under a size bound, decoded in
 * the format the list decoder detects, and parsed by ParseAlertRules. Each rule that names a host
 * list then gets its hosts loaded into a shared set; a rule whose list cannot be read is refused
 * and dropped.
 */
#include "alerts/alert_rules_file.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "addresses/list_format.h"

namespace {

// At most `limit` bytes of the file; nullopt when it cannot be read or is larger.
std::optional<std::string> ReadBounded(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte beyond the limit is asked for, and its arrival means the file is too large. With
    // limit 4, a 5-byte file gives gcount 5 and nullopt; a 4-byte file hits end of file, which is
    // not bad(), and is kept.
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

Text Decoded(std::string_view bytes) {
    return DecodeList(bytes, DetectListFormat(bytes));
}

std::string Trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

ParsedAlertRules ParseAlertRulesWithLists(std::string_view text, const std::string& folder) {
    ParsedAlertRules parsed = ParseAlertRules(text);
    std::vector<AlertRule> kept;
    for (std::size_t i = 0; i < parsed.rules.size(); ++i) {
        AlertRule& rule = parsed.rules[i];
        if (!rule.hostList.empty()) {
            std::filesystem::path list(rule.hostList);
            // A relative path joins the rules file's folder; with an empty folder it stays
            // relative to the working directory.
            if (list.is_relative() && !folder.empty()) list = std::filesystem::path(folder) / list;
            const auto bytes = ReadBounded(list.string(), kMaxHostListBytes);
            if (!bytes) {
                if (parsed.refusals.size() < kMaxRefusals) {
                    parsed.refusals.push_back({rule.line, RuleProblem::kHostListUnreadable,
                                               "cannot read the host list " + list.string()});
                }
                // The rule is left out of kept, so it is refused and never evaluated.
                continue;
            }
            auto hosts = std::make_shared<std::unordered_set<Text>>();
            for (const Text& line : SplitListLines(Decoded(*bytes))) {
                // Only spaces and tabs are trimmed; empty lines are skipped and duplicate hosts
                // collapse in the set.
                std::string host = Trimmed(line);
                if (!host.empty()) hosts->insert(std::move(host));
            }
            rule.hosts = std::move(hosts);
        }
        kept.push_back(std::move(rule));
    }
    parsed.rules = std::move(kept);
    return parsed;
}

ParsedAlertRules ReadAlertRulesFile(const std::string& path) {
    const auto bytes = ReadBounded(path, kMaxRuleFileBytes);
    if (!bytes) {
        ParsedAlertRules parsed;
        parsed.refusals.push_back({0, RuleProblem::kRulesFileUnreadable,
                                   "cannot read " + path + " (or it is larger than 256 KiB)"});
        return parsed;
    }
    return ParseAlertRulesWithLists(Decoded(*bytes),
                                    std::filesystem::path(path).parent_path().string());
}
