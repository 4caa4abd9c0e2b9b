/*
 * Parses the egress identity list: ParseEgressList cuts the text into rows and comma-separated
 * entries, drops comments, and hands each entry to ReadEntry, which picks ReadBind or ReadProxy by
 * its form. Those build an EgressEntry or return a Reading naming the problem, using small
 * ASCII-only checks for addresses, host names, ports and percent-encoded credentials. Accepted
 * entries are deduplicated by DisplayName, and each refusal records its line and the text as
 * HidePassword masks it.
 */
#include "settings/egress_list.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace {

constexpr std::size_t kMaxShown = 200;
constexpr std::size_t kMaxCredential = 255;
constexpr std::size_t kMaxHost = 253;

struct SchemeName {
    std::string_view word;
    ProxyScheme scheme;
    int defaultPort;
};
// Listed in the order of ProxyScheme, since DisplayName and ProxyUrl index this table by the
// enum's value.
constexpr std::array<SchemeName, 5> kSchemes = {{
    {"http", ProxyScheme::kHttp, 80},
    {"https", ProxyScheme::kHttps, 443},
    {"socks4a", ProxyScheme::kSocks4a, 1080},
    {"socks5", ProxyScheme::kSocks5, 1080},
    {"socks5h", ProxyScheme::kSocks5h, 1080},
}};

// ASCII only: bytes outside A to Z, including any of 0x80 and above, are returned as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Newline is left out because it separates entries rather than padding them.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f');
}

bool IsAlnum(char c) {
    return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'z');
}

bool IsIpv4(std::string_view s) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < s.size() && IsDigit(s[digits])) {
            value = value * 10 + (s[digits] - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255 || (digits > 1 && s[0] == '0')) return false;
        ++parts;
        s.remove_prefix(digits);
        if (s.empty()) return parts == 4;
        if (s.front() != '.' || parts == 4) return false;
        s.remove_prefix(1);
    }
}

// Hex groups and colons, at most one "::", an IPv4 tail allowed; eight groups without "::".
bool IsIpv6(std::string_view s) {
    // Walks the groups, counting an IPv4 tail as two. "fe80::1" gives group "fe80", steps over the
    // "::" and gives "1": two groups, under eight with a gap, so it passes; "::" alone has no
    // groups and passes too.
    if (s.size() < 2 || s.size() > 45) return false;
    const std::size_t gap = s.find("::");
    if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    int groups = 0;
    std::size_t i = 0;
    // A leading "::" is stepped over so the empty text before it is not read as a group.
    if (gap == 0) i = 2;
    while (i < s.size()) {
        std::size_t end = i;
        while (end < s.size() && s[end] != ':') ++end;
        const std::string_view group = s.substr(i, end - i);
        if (end == s.size() && group.find('.') != std::string_view::npos) {
            if (!IsIpv4(group)) return false;
            groups += 2;
        } else {
            if (group.empty() || group.size() > 4) return false;
            if (!std::all_of(group.begin(), group.end(), IsHex)) return false;
            ++groups;
        }
        if (end == s.size()) break;
        i = end + 1;
        if (i == gap + 1) {
            ++i;  // the "::" itself
            if (i == s.size()) break;
        } else if (i == s.size()) {
            return false;  // a single trailing colon
        }
    }
    return gap == std::string_view::npos ? groups == 8 : groups < 8;
}

// Letters, digits, '-' and '.', labels of 1..63 bytes.
bool IsHostName(std::string_view s) {
    if (s.empty() || s.size() > kMaxHost) return false;
    std::size_t label = 0;
    for (const char c : s) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (IsAlnum(c) || c == '-' || c == '_') {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    // A name ending in a single '.' is accepted; an empty label at the start or in the middle was
    // already refused in the loop.
    return label != 0 || s.size() > 1;
}

bool IsInterfaceName(std::string_view s) {
    if (s.empty() || s.size() > 15 || !IsAlnum(s.front())) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return IsAlnum(c) || c == '-' || c == '_' || c == '.'; });
}

std::optional<int> ReadPort(std::string_view s) {
    // Five digits at most keeps the sum far from overflow; 0 and 65536 through 99999 are then
    // refused.
    if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), IsDigit)) return std::nullopt;
    int port = 0;
    for (const char c : s) port = port * 10 + (c - '0');
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

int HexValue(char c) {
    return IsDigit(c) ? c - '0' : Lower(c) - 'a' + 10;
}

// Percent-decoded; refuses bad escapes and control bytes (a header must not be split).
std::optional<std::string> DecodeCredential(std::string_view s) {
    // Each decoded byte takes at most three input bytes, so a longer input cannot decode to
    // kMaxCredential bytes or fewer.
    if (s.size() > kMaxCredential * 3) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // A '%' needs two more bytes: "a%4" is refused, "a%41" decodes to "aA".
            if (i + 2 >= s.size()) return std::nullopt;
            if (!IsHex(s[i + 1]) || !IsHex(s[i + 2])) return std::nullopt;
            c = static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        }
        const auto b = static_cast<unsigned char>(c);
        // Checked after decoding, so an escaped control byte such as %0A is refused as well; bytes
        // of 0x80 and above pass.
        if (b < 0x20 || b == 0x7F) return std::nullopt;
        out += c;
    }
    if (out.size() > kMaxCredential) return std::nullopt;
    return out;
}

std::string EncodeUser(std::string_view user) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : user) {
        const auto b = static_cast<unsigned char>(c);
        // Unreserved bytes stay and all others become %XX, so a user "a:b" shows as "a%3Ab" and
        // cannot be confused with the ':' or '@' around it in DisplayName.
        if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// `problem` is read only when `entry` is empty.
struct Reading {
    std::optional<EgressEntry> entry;
    EgressProblem problem = EgressProblem::kUnknownForm;
};

Reading Refuse(EgressProblem problem) {
    return {std::nullopt, problem};
}

Reading ReadBind(std::string_view address) {
    EgressEntry entry;
    entry.kind = EgressKind::kBind;
    // Brackets mark IPv6 and must hold an IPv6 address; "bind:[eth0]" is refused rather than taken
    // as an interface.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
        if (!IsIpv6(address)) return Refuse(EgressProblem::kBadAddress);
    } else if (!IsIpv4(address) && !IsIpv6(address)) {
        // Digits and dots that are no IPv4 address are a mistake, not an interface.
        if (address.empty() ||
            std::all_of(address.begin(), address.end(),
                        [](char c) { return IsDigit(c) || c == '.'; }) ||
            !IsInterfaceName(address)) {
            return Refuse(EgressProblem::kBadAddress);
        }
        // What remains, up to 15 bytes starting with a letter or digit such as "eth0", is taken
        // for an interface name.
        entry.bindIsInterface = true;
    }
    entry.bindAddress = std::string(address);
    return {entry};
}

Reading ReadProxy(std::string_view schemeWord, std::string_view rest) {
    const auto scheme = std::find_if(kSchemes.begin(), kSchemes.end(), [&](const SchemeName& s) {
        return EqualsNoCase(s.word, schemeWord);
    });
    if (scheme == kSchemes.end()) return Refuse(EgressProblem::kBadScheme);
    EgressEntry entry;
    entry.kind = EgressKind::kProxy;
    entry.scheme = scheme->scheme;

    std::string_view authority = rest;
    if (const std::size_t end = rest.find_first_of("/?#"); end != std::string_view::npos) {
        authority = rest.substr(0, end);
        if (rest.substr(end) != "/") return Refuse(EgressProblem::kExtraParts);
    }
    // The last '@' ends the user info, so an unescaped '@' inside it stays part of the
    // credentials.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const std::size_t colon = userInfo.find(':');
        const auto user = DecodeCredential(userInfo.substr(0, colon));
        // Without a ':' the password is empty, yet the entry still counts as having credentials.
        std::optional<std::string> password = std::string();
        if (colon != std::string_view::npos)
            password = DecodeCredential(userInfo.substr(colon + 1));
        if (!user || user->empty() || !password) return Refuse(EgressProblem::kBadCredentials);
        entry.user = *user;
        entry.password = *password;
        entry.hasCredentials = true;
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !IsIpv6(authority.substr(1, close - 1))) {
            return Refuse(EgressProblem::kBadHost);
        }
        // The brackets stay in the host, since ProxyUrl puts it directly before ":port".
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Refuse(EgressProblem::kBadHost);
            port = after.substr(1);
            if (port.empty()) return Refuse(EgressProblem::kBadPort);
        }
    } else {
        if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return Refuse(EgressProblem::kBadPort);
        }
        if (!IsIpv4(host) && !IsHostName(host)) return Refuse(EgressProblem::kBadHost);
    }
    entry.proxyPort = scheme->defaultPort;
    if (!port.empty()) {
        const auto number = ReadPort(port);
        if (!number) return Refuse(EgressProblem::kBadPort);
        entry.proxyPort = *number;
    }
    entry.proxyHost.reserve(host.size());
    // Lowercased so that DisplayName, and with it the duplicate check, treats "Proxy" and "proxy"
    // alike.
    for (const char c : host) entry.proxyHost += Lower(c);
    return {entry};
}

Reading ReadEntry(std::string_view text) {
    // "direct" in any case yields a default EgressEntry, whose kind is kDirect.
    if (EqualsNoCase(text, "direct")) return {EgressEntry{}};
    if (text.size() >= 5 && EqualsNoCase(text.substr(0, 5), "bind:"))
        return ReadBind(text.substr(5));
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return Refuse(EgressProblem::kUnknownForm);
    const std::string_view scheme = text.substr(0, sep);
    // A letters-and-digits scheme missing from kSchemes reaches ReadProxy and is refused there as
    // kBadScheme; any other byte before "://" makes the form unknown.
    if (!std::all_of(scheme.begin(), scheme.end(), IsAlnum)) {
        return Refuse(EgressProblem::kUnknownForm);
    }
    return ReadProxy(scheme, text.substr(sep + 3));
}

}  // namespace

std::string EgressEntry::DisplayName() const {
    switch (kind) {
        case EgressKind::kDirect:
            return "direct";
        case EgressKind::kBind:
            return "bind:" + bindAddress;
        case EgressKind::kProxy:
            break;
    }
    // Only the user is shown, escaped; the password never is, so two entries that differ only in
    // password share one name.
    std::string name(kSchemes[static_cast<std::size_t>(scheme)].word);
    name += "://";
    if (hasCredentials) name += EncodeUser(user) + "@";
    return name + proxyHost + ":" + std::to_string(proxyPort);
}

std::string EgressEntry::ProxyUrl() const {
    if (kind != EgressKind::kProxy) return {};
    return std::string(kSchemes[static_cast<std::size_t>(scheme)].word) + "://" + proxyHost + ":" +
           std::to_string(proxyPort);
}

std::string HidePassword(std::string_view entry) {
    std::string shown;
    const std::size_t at = entry.rfind('@');
    if (at == std::string_view::npos) {
        shown = std::string(entry);
    } else {
        const std::size_t sep = entry.find("://");
        // The user info starts after "://" when that comes before the '@'; otherwise the search
        // for ':' starts at the beginning.
        const std::size_t start = sep == std::string_view::npos || sep > at ? 0 : sep + 3;
        const std::size_t colon = entry.find(':', start);
        if (start == 0 && sep == std::string_view::npos) {
            // Without a scheme, "user:pw@host" shows as "***@host", since where the user ends
            // cannot be told.
            shown = "***" + std::string(entry.substr(at));  // no scheme: all of it may be secret
        } else if (colon != std::string_view::npos && colon < at) {
            shown = std::string(entry.substr(0, colon + 1)) + "***" + std::string(entry.substr(at));
        } else {
            // A '@' with no ':' before it carries a user but no password and is shown unchanged.
            shown = std::string(entry);
        }
    }
    if (shown.size() > kMaxShown) shown.resize(kMaxShown);
    return shown;
}

EgressList ParseEgressList(std::string_view text) {
    EgressList list;
    std::set<std::string> names;
    std::size_t line = 1;
    std::size_t seen = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The comment is cut before commas are looked at, so a ',' after '#' splits nothing.
        if (const std::size_t hash = row.find('#'); hash != std::string_view::npos) {
            row = row.substr(0, hash);
        }
        while (true) {
            const std::size_t comma = row.find(',');
            const std::string_view raw = Trim(row.substr(0, comma));
            row = comma == std::string_view::npos ? std::string_view() : row.substr(comma + 1);
            if (!raw.empty()) {
                const auto refuse = [&](EgressProblem problem) {
                    list.refused.push_back({line, problem, HidePassword(raw)});
                };
                // Every non-empty entry counts, refused or not, so from the 1001st on each is
                // refused as kTooMany whatever its form.
                if (++seen > kMaxEgressEntries) {
                    refuse(EgressProblem::kTooMany);
                } else if (raw.size() > kMaxEgressEntryLength) {
                    refuse(EgressProblem::kTooLong);
                } else if (Reading reading = ReadEntry(raw); !reading.entry) {
                    refuse(reading.problem);
                } else if (!names.insert(reading.entry->DisplayName()).second) {
                    refuse(EgressProblem::kDuplicate);
                } else {
                    list.entries.push_back(std::move(*reading.entry));
                }
            }
            if (comma == std::string_view::npos) break;
        }
        // `line` advances once per newline, so refusals from one row share its number.
        ++line;
        // Past the limit only the refusals' count grows; stop reading such a flood.
        if (list.refused.size() > kMaxEgressEntries) break;
    }
    return list;
}
