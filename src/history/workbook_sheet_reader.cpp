/*
 * Reads the cells of a workbook's first sheet row by row, either from a zip archive held in memory
 * or from the two parts' text. A fill function feeds XmlStream in chunks. XmlStream is a pull
 * scanner that hands out tags and text as views into its buffer and erases consumed bytes as it
 * goes. ScanSharedStrings and ScanSheet drive it, checking nesting with ElementStack and decoding
 * text through AppendText. The shared strings are scanned in full first, because sheet cells of
 * type "s" refer to them by index. The sheet is then streamed, and each finished row goes to the
 * caller's taker.
 */
#include "history/workbook_sheet_reader.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/utf8.h"

namespace {

// Longest tag, and longest run of text or CDATA between two tags, the scan holds at once.
constexpr std::size_t kMaxTagBytes = 64 * 1024;
constexpr std::size_t kMaxTextRunBytes = 1024 * 1024;
// Deepest nesting of open elements that ElementStack accepts.
constexpr std::size_t kMaxDepth = 32;
// Bytes each zip read appends, and how many consumed bytes Next() lets pile up before erasing
// them.
constexpr std::size_t kFillBytes = 64 * 1024;

// Appends the next bytes of a part to `buffer`; false at its end or, with `error`, on failure.
using PartFill = std::function<bool(std::string& buffer, std::string& error)>;

// A pull scanner over XML that arrives in pieces: tags, text and CDATA, with comments and
// processing instructions skipped. Entities are left to the caller; a document type is
// refused, so none is ever declared. Views stay valid until the next call of Next().
class XmlStream {
  public:
    // kText covers both plain text and CDATA; kDone comes only once the fill reports its end
    // without an error.
    enum class Token { kStart, kEnd, kText, kDone, kError };

    explicit XmlStream(PartFill fill) : m_fill(std::move(fill)) {}

    // Once kError is returned, every later call returns kError again, since the first error is
    // kept.
    Token Next();
    std::string_view Name() const { return m_name; }
    std::string_view Attributes() const { return m_attributes; }
    bool SelfClosing() const { return m_selfClosing; }
    std::string_view Text() const { return m_text; }
    bool Cdata() const { return m_cdata; }
    const std::string& Error() const { return m_error; }

  private:
    // False once the part has ended or an error is recorded, so the fill is never called again
    // after either.
    bool More();
    // Where `what` starts at or after `from`, filling as needed; npos past `limit` bytes from
    // the token's start, or at the part's end.
    std::size_t Find(std::string_view what, std::size_t from, std::size_t limit);
    // Keeps only the first error, so a fill failure is not overwritten by the scan error it then
    // causes.
    Token Fail(std::string error) {
        if (m_error.empty()) m_error = std::move(error);
        return Token::kError;
    }

    PartFill m_fill;
    // Bytes before m_at have been handed out and may be erased; the unread bytes start at m_at.
    std::string m_buffer;
    std::size_t m_at = 0;
    // Set once the fill returns false, whether at the part's end or on a failure.
    bool m_ended = false;
    std::string m_error;
    // Views into m_buffer, invalidated by the erase and appends of the next call to Next().
    std::string_view m_name;
    std::string_view m_attributes;
    std::string_view m_text;
    bool m_selfClosing = false;
    bool m_cdata = false;
};

bool XmlStream::More() {
    if (m_ended || !m_error.empty()) return false;
    if (!m_fill(m_buffer, m_error)) m_ended = true;
    return !m_ended;
}

std::size_t XmlStream::Find(std::string_view what, std::size_t from, std::size_t limit) {
    for (;;) {
        const std::size_t found = std::string_view(m_buffer).find(what, from);
        // The limit counts from m_at, the start of the current token, not from `from`.
        if (found != std::string_view::npos && found - m_at <= limit) return found;
        // A match past the limit, or a buffer already longer than the limit with no match, ends
        // the search without another fill.
        if (found != std::string_view::npos || m_buffer.size() - m_at > limit) {
            return std::string_view::npos;
        }
        // The match may straddle the old end.
        from = std::max(m_buffer.size(), m_at + what.size()) - what.size();
        // E.g. with 100 bytes buffered and "-->", the next search starts at 97, so a match whose
        // first bytes are old and last bytes new is still found.
        if (!More()) return std::string_view::npos;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

XmlStream::Token XmlStream::Next() {
    // Only start tags and CDATA set these flags, so they are cleared for every token.
    m_selfClosing = m_cdata = false;
    for (;;) {
        if (!m_error.empty()) return Token::kError;
        // What was handed out is no longer needed.
        if (m_at >= kFillBytes) {
            // Erasing only after kFillBytes are consumed keeps buffer shifts rare; it invalidates
            // the previous call's views, which the contract allows.
            m_buffer.erase(0, m_at);
            m_at = 0;
        }
        // At the end of the buffer a fill is tried; no more bytes means kDone, unless the fill
        // recorded a failure.
        if (m_at == m_buffer.size() && !More()) {
            return m_error.empty() ? Token::kDone : Token::kError;
        }
        if (m_buffer[m_at] != '<') {
            // Text runs to the next '<'. A run over kMaxTextRunBytes refuses the part, while a run
            // that reaches the part's end is handed out as it is.
            const std::size_t end = Find("<", m_at, kMaxTextRunBytes);
            if (end == std::string_view::npos) {
                if (!m_error.empty()) return Token::kError;
                if (!m_ended) return Fail("text longer than the scan allows");
                m_text = std::string_view(m_buffer).substr(m_at);
                m_at = m_buffer.size();
                return Token::kText;
            }
            m_text = std::string_view(m_buffer).substr(m_at, end - m_at);
            m_at = end;
            return Token::kText;
        }
        // Enough bytes to tell the kind of markup, where the part has them.
        while (m_buffer.size() - m_at < 9 && More()) {
        }
        // Nine bytes is the length of "<![CDATA["; near the part's end fewer may be there, and the
        // prefix checks below then just fail.
        const std::string_view ahead = std::string_view(m_buffer).substr(m_at);
        if (ahead.starts_with("<!--")) {
            // The search for "-->" starts after "<!--", so "<!-->" does not end the comment.
            const std::size_t end = Find("-->", m_at + 4, kMaxTextRunBytes);
            if (end == std::string_view::npos) return Fail("a comment that does not end");
            m_at = end + 3;
            continue;
        }
        if (ahead.starts_with("<![CDATA[")) {
            const std::size_t end = Find("]]>", m_at + 9, kMaxTextRunBytes);
            if (end == std::string_view::npos) return Fail("a CDATA section that does not end");
            // The text leaves out the nine-byte opener and the three-byte closer; AppendText later
            // copies CDATA without entity decoding.
            m_text = std::string_view(m_buffer).substr(m_at + 9, end - m_at - 9);
            m_at = end + 3;
            m_cdata = true;
            return Token::kText;
        }
        // Processing instructions, the XML declaration among them, are skipped whole.
        if (ahead.starts_with("<?")) {
            const std::size_t end = Find("?>", m_at + 2, kMaxTagBytes);
            if (end == std::string_view::npos) return Fail("a declaration that does not end");
            m_at = end + 2;
            continue;
        }
        // Any other "<!" markup, a DOCTYPE included, refuses the part, so no entity can ever be
        // declared.
        if (ahead.starts_with("<!")) return Fail("a document type or declaration");

        // A tag: up to the '>' outside quotes.
        std::size_t i = m_at + 1;
        // Holds the open quote while inside an attribute value, where '>' does not end the tag and
        // '<' is allowed.
        char quote = 0;
        for (;; ++i) {
            // E.g. with kMaxTagBytes at 65536, the '>' may lie at most 65536 bytes after the '<'.
            if (i - m_at > kMaxTagBytes) return Fail("a tag longer than the scan allows");
            // Relies on each successful fill appending at least one byte, so m_buffer[i] exists
            // afterwards; a fill's own error is kept over "does not end".
            if (i == m_buffer.size() && !More()) {
                return m_error.empty() ? Fail("a tag that does not end") : Token::kError;
            }
            const char c = m_buffer[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return Fail("a '<' inside a tag");
            } else if (c == '>') {
                break;
            }
        }
        // The text between '<' and '>'. A leading '/' marks an end tag, and a trailing '/' a
        // self-closing start tag.
        std::string_view tag = std::string_view(m_buffer).substr(m_at + 1, i - m_at - 1);
        m_at = i + 1;
        const bool end = tag.starts_with('/');
        if (end) tag.remove_prefix(1);
        if (!end && tag.ends_with('/')) {
            m_selfClosing = true;
            tag.remove_suffix(1);
        }
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
        m_name = tag.substr(0, nameEnd);
        // Attributes keep their leading whitespace, which Attribute() skips.
        m_attributes = tag.substr(nameEnd);
        if (m_name.empty()) return Fail("a tag without a name");
        // An end tag may carry trailing whitespace but nothing else.
        if (end && m_attributes.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            return Fail("an end tag with attributes");
        }
        return end ? Token::kEnd : Token::kStart;
    }
}

// The value of attribute `name` in a start tag's attribute text; nullopt when it has none
// (or the text is out of form).
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    // Each attribute must have the form name = quoted value. Anything else, such as a bare name,
    // ends the search with nullopt, even if `name` comes later. E.g. in ` r="B2" t="s"` the name
    // "t" gives "s".
    while (i < attributes.size()) {
        while (i < attributes.size() && IsBlank(attributes[i])) ++i;
        const std::size_t nameStart = i;
        while (i < attributes.size() && attributes[i] != '=' && !IsBlank(attributes[i])) ++i;
        const std::string_view found = attributes.substr(nameStart, i - nameStart);
        while (i < attributes.size() && IsBlank(attributes[i])) ++i;
        if (i >= attributes.size() || attributes[i] != '=') return std::nullopt;
        ++i;
        while (i < attributes.size() && IsBlank(attributes[i])) ++i;
        if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\'')) {
            return std::nullopt;
        }
        const char quote = attributes[i++];
        // The value runs to the matching quote and is returned raw, with its entities left
        // undecoded.
        const std::size_t end = attributes.find(quote, i);
        if (end == std::string_view::npos) return std::nullopt;
        if (found == name) return attributes.substr(i, end - i);
        i = end + 1;
    }
    return std::nullopt;
}

// -1 for any character that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends `raw` with its entities decoded (CDATA as it is); false with `error` for an entity
// out of form or text past kMaxCellBytes.
bool AppendText(std::string_view raw, bool cdata, std::string& out, std::string& error) {
    const auto tooLong = [&error] {
        error = "a cell longer than " + std::to_string(kMaxCellBytes) + " bytes";
        return false;
    };
    if (cdata) {
        // CDATA is appended whole or not at all.
        if (out.size() + raw.size() > kMaxCellBytes) return tooLong();
        out += raw;
        return true;
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // The check comes before each byte, so only the last decoded reference can push the output
        // past the limit; the check after the loop catches that.
        if (out.size() >= kMaxCellBytes) return tooLong();
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i);
        // The ';' must come within ten bytes of the '&', e.g. "&#x41;" has it five bytes on; this
        // also bounds the digit loop below.
        if (end == std::string_view::npos || end - i > 10) {
            error = "an entity out of form";
            return false;
        }
        const std::string_view entity = raw.substr(i + 1, end - i - 1);
        // The loop's ++i then moves past the ';'.
        i = end;
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            // Only a lowercase 'x' selects hex; otherwise the digits are read as decimal, e.g.
            // "#65" and "#x41" both give 'A'.
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            for (const char c : digits) {
                const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                // Once code passes 0x10FFFF it is marked out of range and the loop stops, so code
                // times 16 plus a digit stays well inside 32 bits.
                if (digit < 0 || code > 0x10FFFF) {
                    code = 0x110000;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            // Refused: an empty digit run such as "&#x;", zero, anything past U+10FFFF, and the
            // surrogates D800 to DFFF.
            if (digits.empty() || code == 0 || code > 0x10FFFF ||
                (code >= 0xD800 && code < 0xE000)) {
                error = "a character reference out of range";
                return false;
            }
            AppendUtf8(out, static_cast<char32_t>(code));
        } else {
            error = "an unknown entity";
            return false;
        }
    }
    if (out.size() > kMaxCellBytes) return tooLong();
    return true;
}

// Control characters a workbook writer escapes as "_xHHHH_" (the format cannot hold them)
// become themselves again; any other "_x...": text as typed.
std::string UnescapeControls(std::string text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only "_x00HH_" with HH below 0x20 is decoded, e.g. "_x000A_" becomes a line feed while
        // "_x0041_" stays as typed.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            text[i + 2] == '0' && text[i + 3] == '0') {
            const int high = HexDigit(text[i + 4]);
            const int low = HexDigit(text[i + 5]);
            if (high >= 0 && low >= 0 && high * 16 + low < 0x20) {
                out += static_cast<char>(high * 16 + low);
                // Together with the loop's ++i, this skips all seven bytes of the escape.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool ReadNumber(std::string_view digits, std::size_t limit, std::size_t& value) {
    // At most ten digits, and nothing but digits. `value` is overwritten even when false is
    // returned.
    if (digits.empty() || digits.size() > 10) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value <= limit;
}

// The column (from 0) of a cell reference like "B12"; nullopt when out of form or past the
// widest sheet read.
std::optional<std::size_t> ReferenceColumn(std::string_view reference) {
    std::size_t column = 0;
    std::size_t letters = 0;
    // Letters are read as base 26 with A as 1, e.g. "AB12" gives 1*26+2 = 28, so column 27 from 0.
    // A fourth letter is refused, and lowercase letters end the run.
    while (letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z') {
        if (letters == 3) return std::nullopt;
        column = column * 26 + static_cast<std::size_t>(reference[letters] - 'A' + 1);
        ++letters;
    }
    std::size_t row = 0;
    // The row must lie in 1 to kMaxSheetRows, though only the column is returned.
    if (letters == 0 || !ReadNumber(reference.substr(letters), kMaxSheetRows, row) || row == 0) {
        return std::nullopt;
    }
    // At least one letter was read, so column is at least 1 here.
    return column - 1;
}

// The open elements' names, bounded; checks that each end tag closes the innermost one.
class ElementStack {
  public:
    bool Open(std::string_view name, std::string& error) {
        // Refuses a 33rd open element when kMaxDepth is 32.
        if (m_names.size() == kMaxDepth) {
            error = "elements nested too deeply";
            return false;
        }
        m_names.emplace_back(name);
        return true;
    }
    bool Close(std::string_view name, std::string& error) {
        if (m_names.empty() || m_names.back() != name) {
            // The name in the message is cut to 32 bytes.
            error = "an end tag </" + std::string(name.substr(0, 32)) + "> out of place";
            return false;
        }
        m_names.pop_back();
        return true;
    }
    bool Empty() const { return m_names.empty(); }

  private:
    std::vector<std::string> m_names;
};

// The shared strings, in order: each <si>'s text runs joined, its phonetic runs left out.
bool ScanSharedStrings(XmlStream& xml, std::vector<std::string>& strings, std::string& error) {
    ElementStack open;
    bool sawRoot = false;
    bool inItem = false;
    // These are counters rather than flags, as <t> or <rPh> may nest; text counts only inside <t>
    // and outside every <rPh>.
    int inText = 0;
    int inPhonetic = 0;
    std::string item;
    for (;;) {
        switch (xml.Next()) {
            case XmlStream::Token::kError:
                error = xml.Error();
                return false;
            case XmlStream::Token::kDone:
                if (!sawRoot || !open.Empty()) {
                    error = "the part ends early";
                    return false;
                }
                return true;
            case XmlStream::Token::kStart:
                // A start tag when nothing is open but a root was seen means the root has already
                // closed.
                if (open.Empty() && sawRoot) {
                    error = "a second root element";
                    return false;
                }
                sawRoot = true;
                // A self-closing <si/> becomes an empty string that still takes its index, so
                // later indexes line up. Self-closing tags never go on the stack.
                if (xml.SelfClosing()) {
                    if (xml.Name() == "si") {
                        // The count is capped at kMaxSheetCells, as a sheet can use no more
                        // strings than it has cells.
                        if (strings.size() == kMaxSheetCells) {
                            error = "more shared strings than cells";
                            return false;
                        }
                        strings.emplace_back();
                    }
                    break;
                }
                if (!open.Open(xml.Name(), error)) return false;
                if (xml.Name() == "si") {
                    inItem = true;
                    item.clear();
                } else if (xml.Name() == "t") {
                    ++inText;
                } else if (xml.Name() == "rPh") {
                    ++inPhonetic;
                }
                break;
            case XmlStream::Token::kEnd:
                if (!open.Close(xml.Name(), error)) return false;
                if (xml.Name() == "si") {
                    if (strings.size() == kMaxSheetCells) {
                        error = "more shared strings than cells";
                        return false;
                    }
                    // Control escapes are decoded over the whole joined string, so an escape split
                    // across two <t> runs is still decoded.
                    strings.push_back(UnescapeControls(std::move(item)));
                    item.clear();
                    inItem = false;
                } else if (xml.Name() == "t") {
                    --inText;
                } else if (xml.Name() == "rPh") {
                    --inPhonetic;
                }
                break;
            case XmlStream::Token::kText:
                // Text outside <t>, such as whitespace between tags, is dropped.
                if (inItem && inText > 0 && inPhonetic == 0 &&
                    !AppendText(xml.Text(), xml.Cdata(), item, error)) {
                    return false;
                }
                break;
        }
    }
}

// The rows of the sheet, each handed to `take` once its end tag is read.
bool ScanSheet(XmlStream& xml, const std::vector<std::string>& shared, const SheetRowTaker& take,
               SheetFault& fault) {
    ElementStack open;
    bool sawRoot = false;
    bool inData = false;
    bool inRow = false;
    bool inCell = false;
    std::size_t row = 0;
    std::size_t cellsSeen = 0;
    std::vector<std::string> cells;
    std::size_t nextColumn = 0;
    std::size_t column = 0;
    std::string type;
    std::string text;
    int inValue = 0;
    int inInline = 0;
    int inText = 0;
    int inPhonetic = 0;
    // A fault inside a row carries that row's number; 0 stands for the part as a whole.
    const auto refuse = [&](std::string error) {
        fault.row = inRow ? row : 0;
        fault.part = std::string(kSheetPart);
        fault.error = std::move(error);
        return false;
    };
    // Takes the cell just read into its row.
    const auto finishCell = [&]() -> std::string {
        std::string value;
        // For type "s" the text is an index, e.g. "3" gives shared[3]. The other accepted types
        // keep their text as written, and any other type refuses the sheet.
        if (type == "s") {
            std::size_t index = 0;
            if (!ReadNumber(text, kMaxSheetCells, index) || index >= shared.size()) {
                return "a shared string that does not exist";
            }
            value = shared[index];
        } else if (type.empty() || type == "n" || type == "str" || type == "inlineStr" ||
                   type == "d") {
            value = UnescapeControls(std::move(text));
        } else {
            return "a cell of type '" + type.substr(0, 16) + "'";
        }
        // Skipped columns become empty strings, e.g. cells at columns 0 and 2 give three entries,
        // the middle one empty.
        if (cells.size() <= column) cells.resize(column + 1);
        cells[column] = std::move(value);
        return {};
    };
    // A new cell at the reference given, else next to the one before.
    const auto startCell = [&](std::string_view attributes) -> std::string {
        if (!inRow) return "a cell outside a row";
        // Counted over the whole sheet, not per row.
        if (++cellsSeen > kMaxSheetCells)
            return "more than " + std::to_string(kMaxSheetCells) + " cells";
        // Without an r attribute the cell takes the column after the previous cell of this row.
        column = nextColumn;
        if (const auto reference = Attribute(attributes, "r")) {
            const auto at = ReferenceColumn(*reference);
            if (!at) return "a cell reference out of form";
            column = *at;
        }
        // Columns must strictly increase within a row, so a repeated reference is refused.
        if (column < nextColumn) return "cells out of order";
        if (column >= kMaxSheetColumns) {
            return "a cell past column " + std::to_string(kMaxSheetColumns);
        }
        nextColumn = column + 1;
        // Kept to 32 bytes; only its first 16 appear in an error.
        type = std::string(Attribute(attributes, "t").value_or("").substr(0, 32));
        text.clear();
        return {};
    };
    for (;;) {
        std::string error;
        switch (xml.Next()) {
            case XmlStream::Token::kError:
                return refuse(xml.Error());
            case XmlStream::Token::kDone:
                if (!sawRoot || !open.Empty()) return refuse("the part ends early");
                return true;
            case XmlStream::Token::kStart: {
                if (open.Empty() && sawRoot) return refuse("a second root element");
                sawRoot = true;
                const std::string_view name = xml.Name();
                // Self-closing elements are not pushed, as no end tag will pop them.
                if (!xml.SelfClosing() && !open.Open(name, error)) return refuse(error);
                // <sheetData/> opens no data. Outside <sheetData> every element is passed over,
                // with only its nesting checked.
                if (name == "sheetData") {
                    inData = !xml.SelfClosing();
                } else if (!inData) {
                } else if (name == "row") {
                    if (inRow) return refuse("a row inside a row");
                    // Without r the row follows the last one; with r it must be greater. E.g.
                    // after row 5, an r of "5" or "3" is refused and "9" accepted, with rows 6 to
                    // 8 never reported.
                    std::size_t number = row + 1;
                    const auto given = Attribute(xml.Attributes(), "r");
                    // An r that is not a number becomes 0, which the check below refuses.
                    if (given && !ReadNumber(*given, kMaxSheetRows, number)) number = 0;
                    if (number <= row || number > kMaxSheetRows) {
                        // Before refusing, row is set so the fault names this row: the given
                        // number when it is in range, else the one after the last.
                        inRow = true;
                        row = number >= 1 && number <= kMaxSheetRows
                                  ? number
                                  : std::min(row + 1, kMaxSheetRows);
                        return refuse("a row number out of form or order, or past row " +
                                      std::to_string(kMaxSheetRows));
                    }
                    row = number;
                    // A self-closing <row/> has no end tag, so it is never handed to the taker and
                    // no cell may follow it.
                    inRow = !xml.SelfClosing();
                    cells.clear();
                    nextColumn = 0;
                } else if (name == "c") {
                    if (inCell) return refuse("a cell inside a cell");
                    if (error = startCell(xml.Attributes()); !error.empty()) return refuse(error);
                    // A self-closing <c/> never reaches finishCell, so it stays absent from the
                    // row, though it still advances nextColumn.
                    inCell = !xml.SelfClosing();
                    // The counters start afresh for each cell.
                    inValue = inInline = inText = inPhonetic = 0;
                } else if (!inCell || xml.SelfClosing()) {
                } else if (name == "v") {
                    ++inValue;
                } else if (name == "is") {
                    ++inInline;
                } else if (name == "t") {
                    ++inText;
                } else if (name == "rPh") {
                    ++inPhonetic;
                }
                break;
            }
            case XmlStream::Token::kEnd: {
                const std::string_view name = xml.Name();
                if (!open.Close(name, error)) return refuse(error);
                if (name == "sheetData") {
                    inData = false;
                } else if (!inData) {
                } else if (name == "row") {
                    inRow = false;
                    // A row with no finished cell is not handed to the taker.
                    if (cells.empty()) break;
                    // A refusal by the taker is reported with its row and no part.
                    if (std::string why = take(row, cells); !why.empty()) {
                        fault.row = row;
                        fault.part.clear();
                        fault.error = std::move(why);
                        return false;
                    }
                } else if (name == "c") {
                    inCell = false;
                    // The cell's value is taken only at its end tag, after all its text has been
                    // appended.
                    if (error = finishCell(); !error.empty()) return refuse(error);
                } else if (name == "v") {
                    --inValue;
                } else if (name == "is") {
                    --inInline;
                } else if (name == "t") {
                    --inText;
                } else if (name == "rPh") {
                    --inPhonetic;
                }
                break;
            }
            case XmlStream::Token::kText:
                // Text counts inside <v>, or inside <is><t> outside phonetic runs; all other text,
                // a formula's included, is dropped.
                if (inCell && (inValue > 0 || (inInline > 0 && inText > 0 && inPhonetic == 0)) &&
                    !AppendText(xml.Text(), xml.Cdata(), text, error)) {
                    return refuse(error);
                }
                break;
        }
    }
}

// Hands out `text` `chunk` bytes at a time.
PartFill FillFrom(std::string_view text, std::size_t chunk) {
    // Holds a view of `text`, so those bytes must outlive the stream. E.g. 10 bytes at chunk 4
    // arrive as 4, 4 and 2, then false.
    return [text, chunk, at = std::size_t{0}](std::string& buffer, std::string&) mutable {
        if (at == text.size()) return false;
        const std::size_t take = std::min(chunk, text.size() - at);
        buffer.append(text.substr(at, take));
        at += take;
        return true;
    };
}

struct ArchiveClose {
    // Closes the archive without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry of the archive, opened once its directory says it is plain and small enough.
struct OpenedEntry {
    std::unique_ptr<zip_file_t, EntryClose> file;
    std::uint64_t size = 0;
};

std::optional<OpenedEntry> OpenEntry(zip_t* archive, zip_int64_t index, std::size_t limit,
                                     std::string& error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Everything is checked in the directory entry before inflating: the size must be known and
    // within `limit`, and the entry must not be encrypted.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = "its entry cannot be read";
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
        error = "it is encrypted";
        return std::nullopt;
    }
    if (stat.size > limit) {
        // Shown in MiB, e.g. 256 << 20 prints as 256.
        error = "it inflates to more than " + std::to_string(limit >> 20) + " MiB";
        return std::nullopt;
    }
    OpenedEntry entry;
    entry.file.reset(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry.file) {
        error = "it cannot be opened (damaged, or packed in a way not read here)";
        return std::nullopt;
    }
    entry.size = stat.size;
    return entry;
}

// Inflates the entry piece by piece, never past the size its directory gave.
PartFill FillFrom(OpenedEntry& entry) {
    // Captures the entry by reference, so it must outlive the stream; `read` totals the inflated
    // bytes to compare with the directory's size.
    return [&entry, read = std::uint64_t{0}](std::string& buffer, std::string& error) mutable {
        const std::size_t old = buffer.size();
        // The buffer grows by kFillBytes for zip_fread to write into, then shrinks to what was
        // actually read, none on failure.
        buffer.resize(old + kFillBytes);
        const zip_int64_t got = zip_fread(entry.file.get(), buffer.data() + old, kFillBytes);
        buffer.resize(old + static_cast<std::size_t>(std::max<zip_int64_t>(got, 0)));
        if (got < 0) {
            error = std::string("damaged: ") + zip_file_strerror(entry.file.get());
            return false;
        }
        read += static_cast<std::uint64_t>(got);
        // The directory's size bounds the inflation as bytes arrive, so a part larger than its
        // entry stops at the first chunk past it.
        if (read > entry.size) {
            error = "damaged: larger than its entry says";
            return false;
        }
        // At the end, fewer bytes than promised records an error; More() keeps it, and Next() then
        // turns the end into kError.
        if (got == 0 && read != entry.size) error = "damaged: shorter than its entry says";
        return got > 0;
    };
}

}  // namespace

bool ReadSheetParts(std::string_view sharedStrings, std::string_view sheet, std::size_t chunk,
                    const SheetRowTaker& take, SheetFault& fault) {
    fault = {};
    // Clamped to 1, so each fill appends at least one byte, as Next() relies on.
    chunk = std::max<std::size_t>(chunk, 1);
    std::vector<std::string> shared;
    // With no shared strings, any "s" cell finds an empty list and refuses the sheet.
    if (!sharedStrings.empty()) {
        XmlStream xml(FillFrom(sharedStrings, chunk));
        // ScanSharedStrings has already written the error; only the part is named here.
        if (!ScanSharedStrings(xml, shared, fault.error)) {
            fault.part = std::string(kSharedStringsPart);
            return false;
        }
    }
    XmlStream xml(FillFrom(sheet, chunk));
    // ScanSheet fills in its own part and row.
    return ScanSheet(xml, shared, take, fault);
}

bool ReadWorkbookSheet(std::string_view archiveBytes, const SheetRowTaker& take,
                       SheetFault& fault) {
    fault = {};
    const auto refuse = [&fault](std::string_view part, std::string error) {
        fault.part = std::string(part);
        fault.error = std::move(error);
        return false;
    };
    zip_error_t zipError;
    zip_error_init(&zipError);
    // With the flag 0 the bytes stay the caller's, so archiveBytes must stay alive until the sheet
    // has been read.
    zip_source_t* source =
        zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &zipError);
    if (source == nullptr) {
        zip_error_fini(&zipError);
        return refuse({}, "not a workbook: it cannot be read as a zip archive");
    }
    std::unique_ptr<zip_t, ArchiveClose> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; on success the
        // archive owns it.
        zip_source_free(source);
        std::string why = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return refuse({}, "not a workbook, or a damaged one: " + why);
    }
    zip_error_fini(&zipError);

    std::vector<std::string> shared;
    const zip_int64_t sharedIndex =
        zip_name_locate(archive.get(), std::string(kSharedStringsPart).c_str(), 0);
    // A workbook without a shared strings part is accepted.
    if (sharedIndex >= 0) {
        std::string error;
        auto entry = OpenEntry(archive.get(), sharedIndex, kMaxSharedStringsBytes, error);
        if (!entry) return refuse(kSharedStringsPart, error);
        XmlStream xml(FillFrom(*entry));
        if (!ScanSharedStrings(xml, shared, error)) return refuse(kSharedStringsPart, error);
    }
    const zip_int64_t sheetIndex =
        zip_name_locate(archive.get(), std::string(kSheetPart).c_str(), 0);
    // The sheet part is required.
    if (sheetIndex < 0) return refuse(kSheetPart, "the workbook has no first sheet");
    std::string error;
    auto entry = OpenEntry(archive.get(), sheetIndex, kMaxSheetPartBytes, error);
    if (!entry) return refuse(kSheetPart, error);
    // The shared strings are complete and the entry is still open here; the sheet streams through
    // in kFillBytes reads.
    XmlStream xml(FillFrom(*entry));
    return ScanSheet(xml, shared, take, fault);
}
