#include <string_view>

#include "common/utf8.h"
#include "platform/desktop/xdg_opener.h"
#include "platform/encoding.h"

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "scheme://" at the start, scheme being a letter followed by letters, digits, "+", "-", ".".
// A bare "host:port" has no "//" after its colon, so it is no scheme.
bool HasScheme(std::string_view text) {
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0 || !IsAsciiLetter(text[0])) return false;
    for (const char c : text.substr(1, end - 1)) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string BrowserArgument(const Text& address) {
    std::string utf8 = Gb18030ToUtf8(address);
    if (HasScheme(utf8)) return utf8;
    std::string argument = "http://";
    argument.append(utf8);
    return argument;
}

std::string ShellWebArgument(const Text& address) {
    std::string argument = BrowserArgument(address);
    const std::string head = AsciiLower(std::string_view(argument).substr(0, 8));
    if (head.starts_with("http://") || head.starts_with("https://")) return argument;
    return "http://" + argument;
}
