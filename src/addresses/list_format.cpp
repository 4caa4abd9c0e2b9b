/*
 * Detects how a host list file is written, decodes it to code page 936 text, encodes text back,
 * and cuts text into lines. DecodeList and EncodeList both take the ListFormat that
 * DetectListFormat returns, so a read and a write that use one format share the same encoding,
 * byte order mark choice and line end.
 */
#include "addresses/list_format.h"

#include <algorithm>
#include <cstring>

#include "platform/encoding.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

std::string FirstLineEnd(std::string_view bytes) {
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\r\n";
    // For "a\r\nb" the break at index 1 is CR LF, so both bytes are returned as the line end.
    return std::string(bytes.substr(at, LineBreakAt(bytes, at)));
}

}  // namespace

ListFormat DetectListFormat(std::string_view bytes) {
    ListFormat format;
    format.lineEnd = FirstLineEnd(bytes);
    if (bytes.starts_with(kByteOrderMark)) {
        format.encoding = ListFormat::Encoding::kUtf8;
        format.byteOrderMark = true;
        return format;
    }
    // Only the bytes before the first zero byte are judged, the same span the UTF-8 path of
    // DecodeList keeps.
    const std::string_view used = bytes.substr(0, bytes.find('\0'));
    // Pure ASCII stays code page 936; non-ASCII bytes count as UTF-8 only when Utf8ToGb18030
    // succeeds on them.
    if (HasNonAscii(used) && Utf8ToGb18030(used)) format.encoding = ListFormat::Encoding::kUtf8;
    return format;
}

Text DecodeList(std::string_view bytes, const ListFormat& format) {
    if (format.encoding == ListFormat::Encoding::kCodePage936) return BytesToText(bytes);
    // The mark is removed only when the format records one and the bytes really start with it.
    if (format.byteOrderMark && bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    return Utf8ToGb18030Lenient(bytes.substr(0, bytes.find('\0')));
}

std::string EncodeList(std::string_view text, const ListFormat& format) {
    if (format.encoding == ListFormat::Encoding::kCodePage936) return std::string(text);
    std::string bytes(format.byteOrderMark ? kByteOrderMark : std::string_view());
    bytes.append(Gb18030ToUtf8(text));
    return bytes;
}

std::vector<Text> SplitListLines(std::string_view text) {
    std::vector<Text> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t at = text.find_first_of("\r\n", begin);
        if (at == std::string_view::npos) {
            lines.emplace_back(text.substr(begin));
            break;
        }
        lines.emplace_back(text.substr(begin, at - begin));
        // Skipping the break's full length makes CR LF one break, so "a\r\nb" gives two lines,
        // with no empty line between them.
        begin = at + LineBreakAt(text, at);
    }
    return lines;
}
