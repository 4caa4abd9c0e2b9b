#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

// How a host list file is written: read once from its bytes, so that the count, the run, the
// editor and zarkel-batch read it alike and a save writes it back the same way.
struct ListFormat {
    enum class Encoding { kCodePage936, kUtf8 };

    Encoding encoding = Encoding::kCodePage936;
    bool byteOrderMark = false;
    // The file's first line break; CR LF when it has none (and for a new file).
    std::string lineEnd = "\r\n";

    bool operator==(const ListFormat&) const = default;
};

// UTF-8 when the bytes start with a UTF-8 byte order mark, or when the bytes before the first
// zero byte hold non-ASCII bytes and are all valid UTF-8; code page 936 otherwise.
ListFormat DetectListFormat(std::string_view bytes);

// The file's text as code page 936, up to its first zero byte, without the byte order mark;
// the line breaks stay as they are. An ill-formed UTF-8 sequence becomes U+FFFD.
Text DecodeList(std::string_view bytes, const ListFormat& format);

// The bytes a file of `format` holds for `text` (code page 936, lines already joined by the
// format's line end).
std::string EncodeList(std::string_view text, const ListFormat& format);

// The lines, cut at every CR LF, LF and lone CR. Empty lines between breaks stay; a break at
// the end adds none; an empty text gives no lines. Neither CR nor LF is ever part of a code
// page 936 character, so a cut never splits one.
std::vector<Text> SplitListLines(std::string_view text);

// The length of the line break at `text[at]` (2 for CR LF, 1 for a lone CR or LF), else 0.
inline std::size_t LineBreakAt(std::string_view text, std::size_t at) {
    if (text[at] == '\n') return 1;
    if (text[at] != '\r') return 0;
    return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}
