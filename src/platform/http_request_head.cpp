/*
 * Parses an HTTP/1.x request head held as raw bytes. HttpHeadEnd finds where the head stops, and
 * ParseHttpRequestHead, given exactly those bytes, checks the request line and picks out the body
 * framing and the expectation from the header lines. Both accept a bare LF as well as CRLF as a
 * line end, and both skip blank lines before the request line.
 */
#include "platform/http_request_head.h"

#include <algorithm>

namespace {

std::size_t SkipLineEnds(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return i;
}

// Space, control bytes and DEL are refused; bytes from 0x80 up pass.
bool IsTargetByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b != 0x7F;
}

// Only `text` is folded to lower case, so `prefix` must be written in lower case to match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// The search starts after any leading CR/LF, so those never count as the blank line. Example: GET
// / HTTP/1.1 followed by CR LF CR LF has its first LF at 15, and CR LF follow it, so 18, the whole
// length, is returned.
std::size_t HttpHeadEnd(std::string_view bytes) {
    const std::size_t start = SkipLineEnds(bytes);
    for (std::size_t i = bytes.find('\n', start); i != std::string_view::npos;
         i = bytes.find('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return std::string_view::npos;
}

std::optional<HttpRequestHead> ParseHttpRequestHead(std::string_view head) {
    head.remove_prefix(SkipLineEnds(head));
    std::string_view line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    HttpRequestHead parsed;
    const std::size_t methodEnd = line.find(' ');
    // A method is 1 to 16 upper-case ASCII letters; a line with no space is refused.
    if (methodEnd == std::string_view::npos || methodEnd == 0 || methodEnd > 16)
        return std::nullopt;
    for (const char c : line.substr(0, methodEnd)) {
        if (c < 'A' || c > 'Z') return std::nullopt;
    }
    parsed.method = line.substr(0, methodEnd);

    const std::string_view rest = line.substr(methodEnd + 1);
    const std::size_t targetEnd = rest.find(' ');
    if (targetEnd == std::string_view::npos || targetEnd == 0) return std::nullopt;
    std::string_view target = rest.substr(0, targetEnd);
    for (const char c : target) {
        if (!IsTargetByte(c)) return std::nullopt;
    }
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(target, scheme)) {
            const std::size_t path = target.find('/', scheme.size());
            target = path == std::string_view::npos ? "/" : target.substr(path);
            break;
        }
    }
    // `target` is non-empty here, so front() is defined; a target in neither origin nor absolute
    // form, such as *, is refused.
    if (target.front() != '/') return std::nullopt;
    parsed.target = target;

    const std::string_view version = rest.substr(targetEnd + 1);
    // Exactly eight bytes, so anything after the version on the line is refused.
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' ||
        version[7] > '9') {
        return std::nullopt;
    }
    parsed.minorVersion = version[7] - '0';

    std::optional<std::size_t> length;
    // Walks every line after the request line. Each `field` is cut at its own line end, and a line
    // with no colon, including the final blank one, is ignored.
    std::size_t next = head.find('\n');
    while (next != std::string_view::npos) {
        std::string_view field = head.substr(next + 1);
        next = head.find('\n', next + 1);
        field = field.substr(0, field.find('\n'));
        if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        const std::string_view name = field.substr(0, colon);
        // Any Transfer-Encoding value marks the request chunked, even identity.
        if (name.size() == 17 && StartsWithNoCase(name, "transfer-encoding")) parsed.chunked = true;
        if (name.size() == 6 && StartsWithNoCase(name, "expect")) {
            const bool isContinue = value.size() == 12 && StartsWithNoCase(value, "100-continue");
            // Anything but 100-continue is an expectation the server cannot meet.
            parsed.expect = isContinue && parsed.expect != HttpRequestHead::Expect::kUnknown
                                ? HttpRequestHead::Expect::kContinue
                                : HttpRequestHead::Expect::kUnknown;
        }
        if (name.size() == 13 && StartsWithNoCase(name, "authorization") &&
            StartsWithNoCase(value, "bearer ")) {
            std::string_view credentials = value.substr(7);
            while (!credentials.empty() && credentials.front() == ' ') credentials.remove_prefix(1);
            // A token is visible ASCII; anything else (a bare CR, bytes past 0x7e) is no token.
            const bool visible = std::all_of(credentials.begin(), credentials.end(),
                                             [](char c) { return c > 0x20 && c < 0x7f; });
            parsed.bearer = visible ? credentials : std::string_view();
        }
        if (name.size() != 14 || !StartsWithNoCase(name, "content-length")) continue;
        // At most 15 digits, so stoull cannot overflow; a repeated header with the same value is
        // accepted.
        if (value.empty() || value.size() > 15 ||
            value.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t n = std::stoull(std::string(value));
        if (length && *length != n) return std::nullopt;
        length = n;
    }
    parsed.contentLength = length.value_or(0);
    return parsed;
}
