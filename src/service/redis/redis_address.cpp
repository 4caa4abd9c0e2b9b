/*
 * Parses the two address forms a RedisAddress describes into its fields, refusing anything out of
 * form or past a bound, and prints an address back with its password masked. ParseRedisAddress
 * picks the form by its scheme and lets TakeCredentials strip and decode any "user:password@" part
 * into the address. It then hands what is left to ReadTcp or ReadUnix, which fill in host and port
 * or the socket path, plus the database. Each helper writes into the one RedisAddress passed along
 * and returns false at the first bad byte, and the caller then drops the whole address as nullopt.
 */
#include "service/redis/redis_address.h"

#include <cstddef>

namespace {

constexpr std::size_t kMaxAddressBytes = 1024;
constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxSecretBytes = 512;
constexpr std::size_t kMaxSocketPathBytes = 107;  // sun_path less its terminating zero
constexpr int kMaxDatabase = 1023;

// Takes only plain decimal digits, with no sign or spaces, and at most five of them, so the
// running value stays within 99999 and cannot overflow before the bound check. On failure `value`
// is left untouched, so a field keeps its default.
bool ReadNumber(std::string_view digits, int maximum, int& value) {
    if (digits.empty() || digits.size() > 5) return false;
    int parsed = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    if (parsed > maximum) return false;
    value = parsed;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes a user or password; no control bytes, whether written or encoded.
std::optional<std::string> DecodeSecret(std::string_view text) {
    if (text.size() > kMaxSecretBytes) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // A '%' needs two more bytes: for "ab%4" at i=2, i+2 is 4, which is not below the size
            // 4, so the text is refused rather than read past its end.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        const auto byte = static_cast<unsigned char>(c);
        // The check runs after decoding, so "%0A" is refused just as a written line feed would be.
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        decoded.push_back(c);
    }
    return decoded;
}

// "[user]:password@" at the front of `rest`, taken off it; false when it is malformed.
bool TakeCredentials(std::string_view& rest, RedisAddress& address) {
    // The last '@' ends the credentials, so a password may hold a plain '@' of its own. With no
    // '@' at all, both `rest` and the address are left untouched.
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) return true;
    const std::string_view credentials = rest.substr(0, at);
    const std::size_t colon = credentials.find(':');
    if (colon == std::string_view::npos) return false;  // a user alone says nothing
    auto user = DecodeSecret(credentials.substr(0, colon));
    auto password = DecodeSecret(credentials.substr(colon + 1));
    // An empty user is allowed (the "[user]" of the form), but an empty password is not; the
    // address is only written once both halves decode.
    if (!user || !password || password->empty()) return false;
    address.user = std::move(*user);
    address.password = std::move(*password);
    rest.remove_prefix(at + 1);
    return true;
}

bool HostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool ReadTcp(std::string_view rest, RedisAddress& address) {
    // The database is taken off first, so nothing after the slash is read as host or port; "h/"
    // keeps database 0.
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        const std::string_view db = rest.substr(slash + 1);
        if (!db.empty() && !ReadNumber(db, kMaxDatabase, address.database)) return false;
        rest = rest.substr(0, slash);
    }
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        // Inside brackets only hex digits, ':' and '.' pass, and anything after ']' must be
        // ":port".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (const char c : host) {
            if (HexValue(c) < 0 && c != ':' && c != '.') return false;
        }
    } else {
        // The first ':' splits host from port, so an unbracketed IPv6 address fails: the rest of
        // it is read as a port, and ReadNumber refuses it.
        if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
        for (const char c : host) {
            if (!HostByte(c)) return false;
        }
    }
    if (host.empty() || host.size() > kMaxHostBytes) return false;
    // Port 0 is refused; when no port is written, the default 6379 stays.
    if (!port.empty() && (!ReadNumber(port, 65535, address.port) || address.port == 0)) {
        return false;
    }
    address.host = std::string(host);
    return true;
}

bool ReadUnix(std::string_view rest, RedisAddress& address) {
    // Only one query parameter, "db=N", is understood; any other text after '?' fails the whole
    // address.
    if (const std::size_t query = rest.find('?'); query != std::string_view::npos) {
        const std::string_view parameter = rest.substr(query + 1);
        if (!parameter.starts_with("db=") ||
            !ReadNumber(parameter.substr(3), kMaxDatabase, address.database)) {
            return false;
        }
        rest = rest.substr(0, query);
    }
    // Requires an absolute path with at least one byte after the '/', short enough to fit
    // sun_path.
    if (!rest.starts_with('/') || rest.size() < 2 || rest.size() > kMaxSocketPathBytes) {
        return false;
    }
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    address.socketPath = std::string(rest);
    return true;
}

}  // namespace

std::optional<RedisAddress> ParseRedisAddress(std::string_view text) {
    if (text.size() > kMaxAddressBytes) return std::nullopt;
    RedisAddress address;
    if (text.starts_with("redis://")) {
        std::string_view rest = text.substr(8);
        if (!TakeCredentials(rest, address) || !ReadTcp(rest, address)) return std::nullopt;
        return address;
    }
    if (text.starts_with("unix://")) {
        std::string_view rest = text.substr(7);
        if (!TakeCredentials(rest, address) || !ReadUnix(rest, address)) return std::nullopt;
        return address;
    }
    return std::nullopt;
}

std::string RedisAddress::Printable() const {
    // Only the user is shown, with *** in place of the password; with no password, no credentials
    // appear at all, even when a user is set.
    const std::string credentials = password.empty() ? "" : user + ":***@";
    if (!socketPath.empty()) {
        return "unix://" + credentials + socketPath + "?db=" + std::to_string(database);
    }
    // A host that holds ':' is an IPv6 address, so it is written back in brackets to keep the port
    // readable, as in "[::1]:6379/0".
    const std::string shownHost = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return "redis://" + credentials + shownHost + ":" + std::to_string(port) + "/" +
           std::to_string(database);
}
