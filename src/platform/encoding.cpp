/*
 * Converts text between UTF-8 and GB18030 with one iconv converter per direction and per thread.
 * The strict direction gives up on the first failure. The lenient ones validate input or resume
 * around bad bytes, writing one replacement character for each bad stretch, so junk never stops
 * the conversion.
 */
#include "platform/encoding.h"

#include "platform/iconv_converter.h"

namespace {

// The length of the well-formed UTF-8 sequence `bytes` starts with; 0 when it is ill-formed
// (overlong forms, surrogates, past U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view bytes) {
    // `bytes` must hold at least one byte. Example: E0 80 80 fails because E0 raises the floor of
    // the second byte to A0. ED A0 80 fails because ED lowers its ceiling to 9F, and F4 90 fails
    // because F4's ceiling is 8F.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::optional<std::string> Utf8ToGb18030(std::string_view utf8) {
    thread_local IconvConverter converter("GB18030", "UTF-8");
    std::string out;
    std::size_t consumed = 0;
    if (converter.Convert(utf8.data(), utf8.size(), out, consumed) != IconvConverter::Stop::kDone) {
        return std::nullopt;
    }
    return out;
}

std::string Utf8ToGb18030Lenient(std::string_view utf8) {
    thread_local IconvConverter converter("GB18030", "UTF-8");
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Only whole runs of valid sequences go to iconv, so junk costs linear time.
        std::size_t end = i;
        // Advances `end` over consecutive valid sequences; `end` stays at `i` when the byte at `i`
        // starts none.
        for (std::size_t n; end < utf8.size() && (n = Utf8SequenceLength(utf8.substr(end))) > 0;) {
            end += n;
        }
        std::size_t consumed = 0;
        if (end > i && converter.Convert(utf8.data() + i, end - i, out, consumed) ==
                           IconvConverter::Stop::kDone) {
            i = end;
            continue;
        }
        out.append("\x84\x31\xA4\x37", 4);  // U+FFFD in GB18030
        // With no valid run, the one bad byte at `i` is skipped. Otherwise iconv stopped
        // `consumed` bytes into the run, and the whole sequence it stopped on is skipped.
        i += end > i ? consumed + Utf8SequenceLength(utf8.substr(i + consumed)) : 1;
    }
    return out;
}

std::string Gb18030ToUtf8(std::string_view text) {
    thread_local IconvConverter converter("UTF-8", "GB18030");
    std::string out;
    while (!text.empty()) {
        std::size_t consumed = 0;
        if (converter.Convert(text.data(), text.size(), out, consumed) ==
            IconvConverter::Stop::kDone) {
            break;
        }
        out.append("\xEF\xBF\xBD", 3);
        // Drops the `consumed` bytes plus the byte that stopped the conversion. Example: two
        // convertible bytes before a bad one remove three bytes from `text`.
        text.remove_prefix(consumed + 1);
    }
    return out;
}
