#include "service/shared/site_address.h"

#include <idn2.h>
#include <libpsl.h>

#include <cstdlib>

#include "common/utf8.h"
#include "platform/encoding.h"
#include "platform/socket_api.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// inet_pton needs room for an IPv6 address (16 bytes) whichever family is asked; the parsed bytes
// are thrown away, and only success matters.
bool IsNumericAddress(const std::string& host, int family) {
    unsigned char buffer[16];
    return inet_pton(family, host.c_str(), buffer) == 1;
}

// Pure-ASCII hosts are only lower-cased, so libidn2 checks nothing on them; other hosts go through
// IDNA2008 non-transitional processing with NFC applied first, and any conversion error gives
// nullopt.
std::optional<std::string> ToAscii(const std::string& host) {
    bool ascii = true;
    for (char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return AsciiLower(host);
    char* out = nullptr;
    if (idn2_to_ascii_8z(host.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) {
        if (out != nullptr) idn2_free(out);
        return std::nullopt;
    }
    std::string converted = AsciiLower(out);
    idn2_free(out);
    return converted;
}

// Keeps the DNS limits of 253 bytes in total and 63 per label, and allows lower-case letters,
// digits, hyphen and underscore; an empty label, as in "a..b", ".a" or "a.", is refused, and so is
// any upper-case letter, so the host must be lowered first.
bool IsSoundHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok || ++label > 63) return false;
    }
    return label > 0;
}

}  // namespace

std::optional<SiteAddress> ParseSiteAddress(std::string_view address) {
    while (!address.empty() && IsBlank(address.front())) address.remove_prefix(1);
    while (!address.empty() && IsBlank(address.back())) address.remove_suffix(1);
    std::string text = IsValidUtf8(address) ? std::string(address) : Gb18030ToUtf8(address);
    const std::string lower = AsciiLower(text.substr(0, 8));
    if (lower.rfind("http://", 0) == 0) {
        text.erase(0, 7);
    } else if (lower.rfind("https://", 0) == 0) {
        text.erase(0, 8);
    }
    // Cuts at the first of / ? # \; when none is found, find_first_of gives npos and substr keeps
    // the whole text.
    text = text.substr(0, text.find_first_of("/?#\\"));
    // inet_pton stops at a zero byte: "8.8.8.8\0x" would pass as numeric with the rest kept.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    // User info is refused, not stripped: "user@host" gives nullopt.
    if (text.find('@') != std::string::npos) return std::nullopt;

    SiteAddress site;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        // "[::1]:8080" gives host "::1" and port "8080"; anything after the bracket other than a
        // colon and a port is refused.
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        site.host = AsciiLower(text.substr(1, close - 1));
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
        if (!IsNumericAddress(site.host, AF_INET6)) return std::nullopt;
        site.numeric = true;
    } else {
        // The last colon marks the port, so unbracketed IPv6 is refused: "::1" splits into host
        // ":" and port "1", and ":" is no sound host name.
        const std::size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
            text.erase(colon);
        }
        while (!text.empty() && text.back() == '.') text.pop_back();
        // Trailing dots go after the port split, so "example.com.:80" gives host "example.com".
        const auto ascii = ToAscii(text);
        if (!ascii) return std::nullopt;
        site.host = *ascii;
        // On this branch only an IPv4 literal is numeric, and it skips the host name check.
        site.numeric = IsNumericAddress(site.host, AF_INET);
        if (!site.numeric && !IsSoundHostName(site.host)) return std::nullopt;
    }
    if (!port.empty()) {
        // At most five digits reach atoi, so the value fits an int; "0" and "65536" are refused,
        // and "host:" with nothing after the colon is read as having no port.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535) {
            return std::nullopt;
        }
    }
    // Only an IPv6 host can still hold a colon here, because the other branch cut at the last
    // colon; it is bracketed again for use in a URL.
    const bool v6 = site.host.find(':') != std::string::npos;
    site.hostPort = v6 ? "[" + site.host + "]" : site.host;
    if (!port.empty()) site.hostPort += ":" + port;
    return site;
}

std::string RegisteredDomain(const std::string& host) {
    // Static initialisation runs this once, even under concurrent first calls: libpsl's latest
    // list, else the list built into the library; when both are null, every host maps to itself.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    if (list == nullptr || IsNumericAddress(host, AF_INET) || IsNumericAddress(host, AF_INET6)) {
        return host;
    }
    // A host that is itself a public suffix, or has no registrable domain, gives null and comes
    // back unchanged.
    const char* domain = psl_registrable_domain(list, host.c_str());
    return domain != nullptr ? std::string(domain) : host;
}

std::string_view WithoutWww(std::string_view host) {
    if (host.size() > 4 && host.substr(0, 4) == "www.") host.remove_prefix(4);
    return host;
}
