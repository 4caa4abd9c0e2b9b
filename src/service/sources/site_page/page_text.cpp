/*
 * Reads HTML that is already UTF-8 with one forward scanner, WalkHtml, which splits the page into
 * text runs and tags and hands each to a callback. FirstTitle, LinkTargets and StripTags each
 * drive that walk with their own callbacks, then pass what they gather through DecodeEntities, and
 * titles also through CollapseBlanks. TagAttribute parses the attribute slice that WalkHtml stores
 * in each Tag. Parsing is lenient: an unclosed comment, quote or raw-text element runs to the end
 * of the page instead of failing.
 */
#include "service/sources/site_page/page_text.h"

#include <array>
#include <functional>
#include <utility>

#include "common/utf8.h"

namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of `needle` (lower case) in `text` at or after `from`, ignoring ASCII case.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    // An empty needle, or a text shorter than the needle, never matches. When `from` is too close
    // to the end for the needle to fit, the loop does not run.
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// One tag as WalkHtml sees it. attributes is a view into the page between the name and the closing
// '>', so it is valid only while the page buffer lives.
struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::string_view attributes;
};

// Walks the page: `onText` gets the text between tags, `onTag` each tag. The contents of
// raw-text elements (script, style, textarea, title) reach `onText` whole. A handler that
// returns false stops the walk.
void WalkHtml(std::string_view html, const std::function<bool(std::string_view)>& onText,
              const std::function<bool(const Tag&, std::string_view rawContent)>& onTag) {
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t open = html.find('<', i);
        if (open == std::string_view::npos) {
            // This is the text after the last tag. The walk ends here, so a false return changes
            // nothing.
            onText(html.substr(i));
            return;
        }
        // Text before a '<' is reported only when it is non-empty.
        if (open > i && !onText(html.substr(i, open - i))) return;
        // Comments are skipped whole, and an unclosed comment swallows the rest of the page.
        if (html.compare(open, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", open + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        std::size_t p = open + 1;
        Tag tag;
        if (p < html.size() && html[p] == '/') {
            tag.closing = true;
            ++p;
        }
        // A '<' that is not followed by a letter, after an optional '/', does not open a tag. In
        // "a < b" the lone '<' goes to onText as text and the scan resumes just after it.
        if (p >= html.size() || !IsAlpha(html[p])) {
            if (p < html.size() && (html[p] == '!' || html[p] == '?')) {
                const std::size_t end = html.find('>', p);  // doctype, processing instruction
                i = end == std::string_view::npos ? html.size() : end + 1;
                continue;
            }
            if (!onText(html.substr(open, 1))) return;
            i = open + 1;
            continue;
        }
        // The name ends at whitespace, '>' or '/', so "<br/>" gives "br". Each character is
        // lowered as it is copied.
        while (p < html.size() && !IsAsciiSpace(html[p]) && html[p] != '>' && html[p] != '/') {
            tag.name += Lower(html[p++]);
        }
        // Attributes run to the first '>' outside quotes.
        const std::size_t attributesStart = p;
        // A quote opens only after whitespace or '=', so the apostrophe in an unquoted title=it's
        // does not hide the '>'. Inside a quoted value, '>' is part of the value.
        char quote = 0;
        while (p < html.size() && (quote != 0 || html[p] != '>')) {
            if (quote != 0) {
                if (html[p] == quote) quote = 0;
            } else if ((html[p] == '"' || html[p] == '\'') &&
                       (IsAsciiSpace(html[p - 1]) || html[p - 1] == '=')) {
                quote = html[p];
            }
            ++p;
        }
        tag.attributes = html.substr(attributesStart, p - attributesStart);
        // Without a closing '>', the tag takes the rest of the page and the walk ends.
        i = p < html.size() ? p + 1 : html.size();
        std::string_view raw;
        static constexpr std::array<std::string_view, 4> kRawText = {"script", "style", "textarea",
                                                                     "title"};
        bool isRaw = false;
        for (std::string_view name : kRawText) isRaw = isRaw || tag.name == name;
        // For an opening raw-text tag, the content runs to the next "</name" in any letter case:
        // "<script>if(a<b)</SCRIPT>" gives the raw text "if(a<b)". That text goes to onTag first
        // and then to onText.
        if (isRaw && !tag.closing) {
            const std::string close = "</" + tag.name;
            const std::size_t end = FindNoCase(html, close, i);
            raw = html.substr(i, (end == std::string_view::npos ? html.size() : end) - i);
            if (!onTag(tag, raw)) return;
            if (!onText(raw)) return;
            // No closing tag was found, so the content already ran to the end of the page.
            if (end == std::string_view::npos) return;
            // The scan resumes after the '>' of the closing tag, skipping any attributes that tag
            // carries.
            const std::size_t gt = html.find('>', end);
            i = gt == std::string_view::npos ? html.size() : gt + 1;
            continue;
        }
        // Ordinary tags and closing tags get an empty raw view.
        if (!onTag(tag, raw)) return;
    }
}

struct NamedEntity {
    std::string_view name;
    char32_t code;
};

// The named references DecodeEntities knows, searched in order with an exact, case-sensitive
// match. Any other name is left as written.
constexpr NamedEntity kEntities[] = {
    {"amp", U'&'},     {"lt", U'<'},      {"gt", U'>'},       {"quot", U'"'},    {"apos", U'\''},
    {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},      {"trade", 0x2122}, {"middot", 0xB7},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}, {"laquo", 0xAB},   {"raquo", 0xBB},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"bull", 0x2022},
    {"times", 0xD7},   {"divide", 0xF7},  {"deg", 0xB0},      {"yen", 0xA5},     {"euro", 0x20AC},
    {"pound", 0xA3},   {"cent", 0xA2},    {"sect", 0xA7},     {"para", 0xB6},    {"plusmn", 0xB1},
    {"ensp", 0x2002},  {"emsp", 0x2003},  {"thinsp", 0x2009}, {"zwnj", 0x200C},  {"zwj", 0x200D},
    {"lrm", 0x200E},   {"rlm", 0x200F},   {"iexcl", 0xA1},    {"iquest", 0xBF},  {"acute", 0xB4},
    {"eacute", 0xE9},  {"egrave", 0xE8},  {"agrave", 0xE0},   {"aacute", 0xE1},  {"ouml", 0xF6},
    {"uuml", 0xFC},    {"auml", 0xE4},    {"szlig", 0xDF},    {"ccedil", 0xE7},  {"ntilde", 0xF1},
    {"larr", 0x2190},  {"rarr", 0x2192},  {"uarr", 0x2191},   {"darr", 0x2193},  {"hearts", 0x2665},
    {"star", 0x2606},
};

}  // namespace

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        // A reference needs a ';' within twelve characters of the '&'. A bare "&", or "AT&T"
        // followed by text, stays as it is.
        const std::size_t semi = text.find(';', i + 1);
        if (semi != std::string_view::npos && semi - i <= 12) {
            const std::string_view body = text.substr(i + 1, semi - i - 1);
            // Numeric references: "&#65;" and "&#x41;" both yield 'A'. The limit of eight digits
            // keeps the accumulated value within char32_t.
            if (body.size() >= 2 && body[0] == '#') {
                const bool hex = body[1] == 'x' || body[1] == 'X';
                const std::string_view digits = body.substr(hex ? 2 : 1);
                char32_t code = 0;
                bool ok = !digits.empty() && digits.size() <= 8;
                for (char c : digits) {
                    int d = -1;
                    if (c >= '0' && c <= '9') d = c - '0';
                    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                    // Any non-digit makes the whole reference literal, so "&#12a;" stays as
                    // written.
                    if (d < 0) ok = false;
                    if (ok) code = code * (hex ? 16 : 10) + static_cast<char32_t>(d);
                }
                if (ok) {
                    // Code point zero is replaced by U+FFFD.
                    AppendUtf8(out, code == 0 ? 0xFFFD : code);
                    i = semi + 1;
                    continue;
                }
            } else {
                bool found = false;
                for (const NamedEntity& entity : kEntities) {
                    if (entity.name == body) {
                        AppendUtf8(out, entity.code);
                        found = true;
                        break;
                    }
                }
                if (found) {
                    i = semi + 1;
                    continue;
                }
            }
        }
        // For an unknown or malformed reference, only the '&' is copied and scanning resumes right
        // after it, so the rest is kept as ordinary text.
        out += text[i++];
    }
    return out;
}

std::string CollapseBlanks(std::string_view text) {
    std::string out;
    bool pendingBlank = false;
    for (const char ch : text) {
        // Bytes are compared as unsigned, so UTF-8 bytes, all 0x80 or above, pass through
        // untouched.
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            // A blank only sets a flag. The space is written before the next visible character,
            // and never at the start because out is still empty then. So "  a \n b  " becomes "a
            // b".
            pendingBlank = !out.empty();
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;  // invisible in a browser's title bar
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        out += ch;
    }
    return out;
}

std::optional<std::string> FirstTitle(std::string_view html) {
    std::optional<std::string> title;
    WalkHtml(
        html, [](std::string_view) { return true; },
        [&title](const Tag& tag, std::string_view raw) {
            // Returning false after the first opening <title> stops the walk, so later titles are
            // ignored. A "<title>" inside a comment or a script is not seen as a tag. An empty
            // title gives an empty string, not nullopt.
            if (tag.name != "title" || tag.closing) return true;
            title = CollapseBlanks(DecodeEntities(raw));
            return false;
        });
    return title;
}

std::optional<std::string> TagAttribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && (IsAsciiSpace(attributes[i]) || attributes[i] == '/')) ++i;
        const std::size_t nameStart = i;
        while (i < attributes.size() && !IsAsciiSpace(attributes[i]) && attributes[i] != '=' &&
               attributes[i] != '/') {
            ++i;
        }
        std::string attributeName;
        for (std::size_t k = nameStart; k < i; ++k) attributeName += Lower(attributes[k]);
        while (i < attributes.size() && IsAsciiSpace(attributes[i])) ++i;
        std::string value;
        // An attribute without '=' keeps an empty value.
        if (i < attributes.size() && attributes[i] == '=') {
            ++i;
            while (i < attributes.size() && IsAsciiSpace(attributes[i])) ++i;
            // A quoted value runs to the matching quote, or to the end when the quote is never
            // closed. i then steps past the quote.
            if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
                const char quote = attributes[i++];
                const std::size_t end = attributes.find(quote, i);
                const std::size_t stop = end == std::string_view::npos ? attributes.size() : end;
                value = std::string(attributes.substr(i, stop - i));
                i = stop + 1;
            } else {
                // An unquoted value runs to the next whitespace.
                const std::size_t start = i;
                while (i < attributes.size() && !IsAsciiSpace(attributes[i])) ++i;
                value = std::string(attributes.substr(start, i - start));
            }
        }
        // The first matching attribute wins, and a valueless attribute returns an empty string
        // rather than nullopt.
        if (!attributeName.empty() && attributeName == name) return value;
        if (i == nameStart) ++i;  // a stray character: step over it
    }
    return std::nullopt;
}

std::vector<std::string> LinkTargets(std::string_view html) {
    std::vector<std::string> targets;
    WalkHtml(
        html, [](std::string_view) { return true; },
        [&targets](const Tag& tag, std::string_view) {
            // A tag without href adds nothing, while href="" adds an empty target.
            if (!tag.closing && (tag.name == "a" || tag.name == "area")) {
                if (auto href = TagAttribute(tag.attributes, "href")) {
                    // TagAttribute returns values undecoded, so "&amp;" in a query becomes '&'
                    // here.
                    targets.push_back(DecodeEntities(*href));
                }
            }
            return true;
        });
    return targets;
}

std::string StripTags(std::string_view html) {
    std::string text;
    WalkHtml(
        html,
        [&text](std::string_view part) {
            text += part;
            return true;
        },
        [&text](const Tag&, std::string_view) {
            // Each tag becomes a space so that words around "<br>" or "</p><p>" do not run
            // together. Raw-text contents also arrive through the text callback, so script and
            // style text are included.
            text += ' ';
            return true;
        });
    // Decoding comes after stripping, so "&lt;b&gt;" ends up as the text "<b>" and is never read
    // as a tag.
    return DecodeEntities(text);
}
