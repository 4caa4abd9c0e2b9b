#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One way out for the service's requests: the machine's own address, one of its other local
// addresses (or interfaces), or a proxy.
enum class EgressKind { kDirect, kBind, kProxy };
enum class ProxyScheme { kHttp, kHttps, kSocks4a, kSocks5, kSocks5h };

struct EgressEntry {
    EgressKind kind = EgressKind::kDirect;
    // kBind: an IPv4 or IPv6 address (without brackets) or an interface name.
    std::string bindAddress;
    bool bindIsInterface = false;
    // kProxy: the host as written (an IPv6 address in brackets), the port (the scheme's
    // default when none was written) and the percent-decoded credentials.
    ProxyScheme scheme = ProxyScheme::kHttp;
    std::string proxyHost;
    int proxyPort = 0;
    std::string user;
    std::string password;
    bool hasCredentials = false;

    // "direct", "bind:ADDRESS" or "scheme://[user@]host:port": never the password. It names
    // the identity wherever one is named (pacing, logs, the check table).
    std::string DisplayName() const;
    // "scheme://host:port", for the transfer; the credentials go separately.
    std::string ProxyUrl() const;
    friend bool operator==(const EgressEntry&, const EgressEntry&) = default;
};

enum class EgressProblem {
    kTooLong,         // longer than kMaxEgressEntryLength
    kTooMany,         // past kMaxEgressEntries
    kUnknownForm,     // not "direct", "bind:..." nor a URL with "://"
    kBadScheme,       // a scheme other than http, https, socks4a, socks5, socks5h
    kBadAddress,      // bind: without a usable address or interface name
    kBadHost,         // the proxy's host is missing or holds bytes a host cannot
    kBadPort,         // not a number in 1..65535
    kBadCredentials,  // empty user name, bad percent-encoding, control bytes
    kExtraParts,      // a path, query or fragment after the proxy's address
    kDuplicate,       // the same identity as an earlier entry
};

struct EgressRefusal {
    std::size_t line = 0;  // 1-based line of the text
    EgressProblem problem = EgressProblem::kUnknownForm;
    std::string shown;  // the entry as written, any password replaced by "***", cut to 200 bytes
};

struct EgressList {
    std::vector<EgressEntry> entries;
    std::vector<EgressRefusal> refused;
};

inline constexpr std::size_t kMaxEgressEntryLength = 2048;
inline constexpr std::size_t kMaxEgressEntries = 1000;

// Reads the identity list of ZARKEL_LOOKUP_EGRESS or of the file ZARKEL_LOOKUP_EGRESS_FILE:
// entries separated by newlines or commas, blanks around them ignored, `#` to the end of the
// line a comment. Good entries are kept in order even when others are refused. An empty
// list means the caller's default (`direct` alone).
EgressList ParseEgressList(std::string_view text);

// The entry as a refusal shows it: "user:password@" becomes "user:***@".
std::string HidePassword(std::string_view entry);
