/*
 * Percent-encodes bytes under one of three keep-sets and decodes "%XX" back. Encoding copies each
 * kept byte and writes any other as "%" and two uppercase hex digits. Decoding turns only a "%"
 * followed by two hex digits into its byte and copies everything else, so a broken escape passes
 * through unchanged.
 */
#include "protocol/percent_encoding.h"

namespace {

bool IsUnreserved(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

bool IsRequestLineSafe(unsigned char b) {
    if (b <= 0x20 || b >= 0x7F) return false;  // control bytes, space, DEL, non-ASCII
    switch (b) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

bool IsKept(unsigned char b, KeptBytes kept) {
    switch (kept) {
        case KeptBytes::kUnreserved:
            return IsUnreserved(b);
        case KeptBytes::kUnreservedAndSlash:
            return IsUnreserved(b) || b == '/';
        case KeptBytes::kRequestLine:
            return IsRequestLineSafe(b);
    }
    // Reached only for a KeptBytes value outside its enumerators, which then keeps no byte.
    return false;
}

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view bytes, KeptBytes kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Taken unsigned so that b >> 4 stays within kHex for bytes above 0x7F: 0xE4 gives "%E4".
        const auto b = static_cast<unsigned char>(c);
        if (IsKept(b, kept)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
}

std::string PercentEncode(std::string_view bytes, KeptBytes kept) {
    std::string out;
    AppendPercentEncoded(out, bytes, kept);
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" gives "A"; "%4" at the end or "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            // With the loop's ++i this moves past the whole three-byte escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
