// Measures the WHOIS reader on a folder of real registry replies with known creation dates:
// whois_check DIR prints every miss and "matched/total". Two sample layouts are understood,
// found anywhere under DIR:
//   whois/NAME + expected/NAME         the expected file holds "creation_date": ...
//   PREFIX_NAME + PREFIX_NAME.json     the JSON holds domain.created_date(_in_time)
//   TLD/CASE.txt + TLD/CASE.expected   "#created_on" then "%TIME{...}" or "== nil"
// A reply in a folder named "notfound" expects no date.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "service/sources/founding_date/whois_reply.h"

namespace fs = std::filesystem;

namespace {

// One reply file paired with the domain to ask about and the creation date its sample metadata
// gives. Collect builds these and main compares each one against WhoisRegistrationDate.
struct Sample {
    std::string domain;
    fs::path reply;
    std::optional<std::string> expected;  // YYYY-MM-DD; nullopt: the reply holds none
    bool readable = true;                 // false: the expected value could not be read
};

// Reads the file as raw bytes. If the file cannot be opened, nothing is inserted and the result is
// empty.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Checks only the first ten characters. Positions 0-3, 5-6 and 8-9 must be digits, and positions 4
// and 7 must hold the same separator ('-', '/' or '.'). So "2001/02/03 x" passes but "2001-02/03"
// fails.
bool IsIsoDate(const std::string& s) {
    if (s.size() < 10) return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return (s[4] == '-' || s[4] == '/' || s[4] == '.') && s[7] == s[4];
}

// Keeps ten characters and makes both separators '-', so "2001.02.03 10:00" becomes "2001-02-03".
// Callers check IsIsoDate first, so the string is at least ten long.
std::string IsoOf(const std::string& s) {
    std::string d = s.substr(0, 10);
    d[4] = d[7] = '-';
    return d;
}

// "creation_date": "1997-09-15 ...", [ "...", ... ], null, None or datetime.datetime(Y, M, D, ...
Sample FromExpectedFile(const std::string& name, const fs::path& reply, const std::string& text) {
    Sample sample{name, reply, std::nullopt, true};
    std::size_t at = text.find("\"creation_date\"");
    // Without the key, the sample expects no date.
    if (at == std::string::npos) return sample;
    at = text.find(':', at) + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '[')) ++at;
    // Only the first 64 characters after the key are examined.
    const std::string rest = text.substr(at, 64);
    if (rest.rfind("null", 0) == 0 || rest.rfind("None", 0) == 0) return sample;
    if (!rest.empty() && rest[0] == '"' && IsIsoDate(rest.substr(1))) {
        sample.expected = IsoOf(rest.substr(1));
        return sample;
    }
    int y = 0, m = 0, d = 0;
    // For example, "datetime.datetime(1997, 9, 15, ..." is written as "1997-09-15".
    if (std::sscanf(rest.c_str(), "datetime.datetime(%d, %d, %d", &y, &m, &d) == 3) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
        sample.expected = buffer;
        return sample;
    }
    // Any other form marks the sample unreadable, so main prints it as UNKNOWN and leaves it out
    // of the score.
    sample.readable = false;
    return sample;
}

// Returns 1-12 when the first three letters, in any case, match a month abbreviation ("September"
// gives 9), and 0 otherwise.
int MonthOf(const std::string& name) {
    static const char* kNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower = name.substr(0, 3);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 12; ++i) {
        if (lower == kNames[i]) return i + 1;
    }
    return 0;
}

Sample FromJsonFile(const std::string& name, const fs::path& reply, const std::string& text) {
    Sample sample{name, reply, std::nullopt, true};
    // Parses without exceptions. Broken JSON becomes a discarded value and the sample expects no
    // date.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.contains("domain")) return sample;
    const auto& domain = json["domain"];
    const std::string raw = domain.value("created_date", "");
    const std::string normal = domain.value("created_date_in_time", "");
    // An empty created_date, or one starting with "before", counts as no date.
    if (raw.empty() || raw.rfind("before", 0) == 0) return sample;
    if (IsIsoDate(raw)) {
        sample.expected = IsoOf(raw);
    } else if (raw.size() >= 8 && std::all_of(raw.begin(), raw.begin() + 8, ::isdigit)) {
        sample.expected = raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2);
    } else if (IsIsoDate(normal)) {
        sample.expected = IsoOf(normal);
    } else {
        int day = 0, year = 0;
        char month[16] = {};
        // Handles "15 Sep 1997". A zero MonthOf rejects unknown month words, which then fall
        // through to unreadable.
        if (std::sscanf(raw.c_str(), "%d %15s %d", &day, month, &year) == 3 && MonthOf(month)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, MonthOf(month), day);
            sample.expected = buffer;
        } else {
            sample.readable = false;
        }
    }
    return sample;
}

// "#domain\n  %s == \"name\"" and "#created_on\n  %s %CLASS{time}\n  %s %TIME{1999-12-10 ...}".
Sample FromSpecFile(const fs::path& reply, const std::string& text) {
    // Defaults the domain to "example." plus the folder name, so a folder "de" gives "example.de",
    // unless a #domain block names one.
    Sample sample{"example." + reply.parent_path().filename().string(), reply, std::nullopt, true};
    std::size_t at = text.find("#domain\n");
    if (at != std::string::npos) {
        const std::size_t open = text.find("== \"", at);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 4);
        // Takes the quoted name only if its closing quote lies within 64 characters of the #domain
        // header, so a quote from a later block is not used.
        if (close != std::string::npos && close - at < 64) {
            sample.domain = text.substr(open + 4, close - open - 4);
        }
    }
    at = text.find("#created_on\n");
    // The block runs from #created_on to the first blank line or the end of the text. Collect
    // calls this only when #created_on is present, so at is a valid position.
    const std::size_t end = text.find("\n\n", at);
    const std::string block = text.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t time = block.find("%TIME{");
    if (time != std::string::npos && IsIsoDate(block.substr(time + 6))) {
        sample.expected = IsoOf(block.substr(time + 6));
    } else if (block.find("== nil") == std::string::npos) {
        sample.readable = false;
    }
    return sample;
}

// Picks the layout per file in this order: a parent folder named whois, then a .txt extension,
// then a PREFIX_NAME file with a sibling .json.
std::vector<Sample> Collect(const fs::path& root) {
    std::vector<Sample> samples;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& path = entry.path();
        const std::string file = path.filename().string();
        const std::string folder = path.parent_path().filename().string();
        if (folder == "whois") {
            // The expected folder is a sibling of the whois folder under the same parent.
            const fs::path expected = path.parent_path().parent_path() / "expected" / file;
            if (fs::exists(expected)) {
                samples.push_back(FromExpectedFile(file, path, ReadAll(expected)));
            }
            continue;
        }
        if (path.extension() == ".txt") {
            fs::path expected = path;
            expected.replace_extension(".expected");
            const std::string text = fs::exists(expected) ? ReadAll(expected) : std::string();
            if (text.find("#created_on\n") != std::string::npos) {
                samples.push_back(FromSpecFile(path, text));
            }
            continue;
        }
        // .json and .md files describe replies rather than being replies, so they are skipped.
        if (path.extension() == ".json" || path.extension() == ".md") continue;
        const std::size_t cut = file.find('_');
        if (cut == std::string::npos) continue;
        // Everything after the first underscore is the domain, so "abc_example.com" gives
        // "example.com".
        const std::string domain = file.substr(cut + 1);
        if (folder == "notfound") {
            // A reply under notfound expects no date and needs no JSON.
            samples.push_back({domain, path, std::nullopt, true});
            continue;
        }
        fs::path json = path;
        json += ".json";
        if (fs::exists(json)) samples.push_back(FromJsonFile(domain, path, ReadAll(json)));
    }
    // Sorting by path keeps the output order fixed, since directory iteration order is
    // unspecified.
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.reply < b.reply; });
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: whois_check SAMPLES_DIR\n");
        return 2;
    }
    // total counts only samples that carry an expected date. quiet and extra split the dateless
    // samples by whether the reader returned -1 or a date.
    int total = 0, matched = 0, wrong = 0, extra = 0, skipped = 0, quiet = 0;
    for (const Sample& sample : Collect(argv[1])) {
        // A top-level domain's own record (the root's reply) is never asked for a site.
        if (sample.domain.find('.') == std::string::npos) {
            ++skipped;
            continue;
        }
        // The reader returns an optional date string, which is printed as "-1" when empty.
        const auto got = WhoisRegistrationDate(ReadAll(sample.reply), sample.domain);
        if (!sample.readable) {
            std::printf("UNKNOWN  %-28s the sample does not say; got %s  (%s)\n",
                        sample.domain.c_str(), got.value_or("-1").c_str(),
                        sample.reply.string().c_str());
            ++skipped;
            continue;
        }
        const std::string shown = got.value_or("-1");
        if (!sample.expected) {
            if (got) {
                ++extra;
                std::printf("EXTRA  %-28s sample has none, got %s  (%s)\n", sample.domain.c_str(),
                            shown.c_str(), sample.reply.string().c_str());
            } else {
                ++quiet;
            }
            continue;
        }
        ++total;
        // Optional comparison: an empty result never equals a set expectation.
        if (got == sample.expected) {
            ++matched;
        } else {
            // An empty result still counts in total, but is reported as MISS rather than counted
            // as wrong.
            if (got) ++wrong;
            std::printf("%s  %-28s expected %s, got %s  (%s)\n", got ? "WRONG" : "MISS ",
                        sample.domain.c_str(), sample.expected->c_str(), shown.c_str(),
                        sample.reply.string().c_str());
        }
    }
    // The percentage is guarded so that a total of zero prints 0.0 instead of dividing by zero.
    std::printf(
        "matched %d/%d (%.1f%%), wrong dates %d; samples without a date: %d answered -1, "
        "%d answered a date; skipped %d\n",
        matched, total, total ? 100.0 * matched / total : 0.0, wrong, quiet, extra, skipped);
    // Exits 0 whatever the misses; only wrong usage returns 2.
    return 0;
}
