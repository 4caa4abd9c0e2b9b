/*
 * Reads a domain's registration date out of free-form WHOIS replies. WhoisRegistrationDate drops
 * the root's record of the top-level domain and walks the remaining lines, skipping blocks that
 * belong to contacts. On each line it tries the registry's own keys first, then the longest
 * matching common key, and hands the value to ReadDate. ReadDate cuts the value into number and
 * word tokens, and DateAt tries a fixed series of layouts, with Checked rejecting impossible
 * dates. A registry's day-month order comes from kRegistryRules; without one, an ambiguous numeric
 * date is unknowable and ends the search.
 */
#include "service/sources/founding_date/whois_reply.h"

#include <array>
#include <cstdio>
#include <vector>

#include "common/utf8.h"

namespace {

// Registries that need more than the common keys below, one line each (a registry may have
// several): the top-level domain, an extra key naming the registration and text its value
// must hold (the date may then stand anywhere in the value), and how the registry orders a
// numeric day and month.
struct RegistryRule {
    // Lower case, compared with the text after the domain's last dot.
    std::string_view tld;
    // Empty: the rule only gives the day-month order, and the common keys are used.
    std::string_view key = {};
    // Empty matches every value, since ContainsNoCase finds an empty needle in any text; lower
    // case, as only the reply's side is lowered.
    std::string_view marker = {};
    DayMonthOrder order = DayMonthOrder::kUnknown;
};

// Keys and markers are matched against lowered reply text, so they are written in lower case; when
// several rules share a TLD, the first with a known order sets it.
constexpr RegistryRule kRegistryRules[] = {
    {.tld = "bg", .order = DayMonthOrder::kDayFirst},  // activated on: 30/06/2003
    {.tld = "dz", .order = DayMonthOrder::kDayFirst},  // Date de creation#. . . .10/01/2007
    {.tld = "es", .order = DayMonthOrder::kDayFirst},  // Creation Date: 16/09/03
    {.tld = "fr", .order = DayMonthOrder::kDayFirst},  // created: 01/01/1995 (and its siblings)
    {.tld = "hk", .order = DayMonthOrder::kDayFirst},  // 06-04-2004
    {.tld = "hm", .order = DayMonthOrder::kDayFirst},  // 28/04/2003
    {.tld = "lu", .order = DayMonthOrder::kDayFirst},  // registered: 04/06/2003
    {.tld = "nl", .order = DayMonthOrder::kDayFirst},  // Date registered: 27-05-1999
    {.tld = "pm", .order = DayMonthOrder::kDayFirst},
    {.tld = "re", .order = DayMonthOrder::kDayFirst},
    {.tld = "sm", .order = DayMonthOrder::kDayFirst},  // Registration date: 03/04/2003
    {.tld = "tf", .order = DayMonthOrder::kDayFirst},
    {.tld = "wf", .order = DayMonthOrder::kDayFirst},
    {.tld = "yt", .order = DayMonthOrder::kDayFirst},
    {.tld = "tk", .order = DayMonthOrder::kMonthFirst},  // 12/18/2001; one registry with:
    {.tld = "ml", .order = DayMonthOrder::kMonthFirst},
    {.tld = "ga", .order = DayMonthOrder::kMonthFirst},
    {.tld = "cf", .order = DayMonthOrder::kMonthFirst},
    {.tld = "gq", .order = DayMonthOrder::kMonthFirst},
    {.tld = "ca", .key = "date_approved"},
    {.tld = "il", .key = "changed", .marker = "(assigned)"},  // ns.il 19990605 (Assigned)
    {.tld = "ma", .key = "domain:created"},                   // domain:Created:20090324
    {.tld = "my", .key = "c [record created"},                // c [Record Created]  13-MAY-2009
    {.tld = "pt", .key = "data de registo", .order = DayMonthOrder::kDayFirst},
    {.tld = "tn", .key = "acivated", .order = DayMonthOrder::kDayFirst},  // sic; 07-01-1998
    {.tld = "ua", .key = "created", .marker = "uanic"},  // created: 0-UANIC 20020903000000
    {.tld = "za", .key = "7b. date"},                    // gov.za: 7b. Date : 2012/09/03
};

// Keys (lower case) that name a domain's registration at the start of a line, before ':',
// blanks, a tab, dot leaders or "]"; the date follows, or stands on the next line.
const std::string kKeys[] = {
    "creation date",
    "created",
    "created on",
    "created date",
    "created at",
    "creation time",
    "registration time",
    "registration date",
    "registered on",
    "registered",
    "registered date",
    "domain registration date",
    "domain create date",
    "domain created",
    "domain name commencement date",
    "record created",
    "record created on",
    "registration",
    "registered at",
    "activation",
    "activated",
    "domain record activated",
    "first registration date",
    "domain registered",
    "date of registration",
    "date registered",
    "entry created",
    "activated on",
    "domain creation date",
    "domain_dateregistered",
    "fecha de registro",
    U8(u8"fecha de creación"),
    "fecha de creacion",
    "date de creation",
    U8(u8"date de création"),
    U8(u8"data de criação"),
    U8(u8"登録年月日"),
    U8(u8"注册时间"),
    U8(u8"註冊日期"),
    U8(u8"创建时间"),
    U8(u8"注册日期"),
};

// The first key of a block (lines between blank lines) that belongs to someone other than
// the domain: such blocks carry their own "created:" and "registered:".
constexpr std::string_view kOtherBlocks[] = {"nic-hdl", "person", "role", "contact",
                                             "organisation"};

// Longer lines are cut before splitting or key matching, which bounds the work per line.
constexpr std::size_t kLineCap = 256;  // bytes of a line that are looked at
// A date further into a value than this is not seen, even by a rule that searches the whole value.
constexpr std::size_t kValueCap = 96;  // bytes of a value that are read as a date

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes of 0x80 and above count as letters, so each UTF-8 word stays one letter token.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}
// ASCII only; other bytes, UTF-8 ones included, pass unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only `text` is lowered, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// An empty needle matches at position zero, even in empty text.
bool ContainsNoCase(std::string_view text, std::string_view needle) {
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        if (StartsWithNoCase(text.substr(at), needle)) return true;
    }
    return false;
}

// Calls visit on each line without its '\n' (a '\r' stays); visit returns false to stop. A last
// line without '\n' is still visited, and a reply ending in '\n' gives no empty last line.
template <typename Visit>
void ForEachLine(std::string_view reply, Visit visit) {
    while (!reply.empty()) {
        const std::size_t end = reply.find('\n');
        if (!visit(reply.substr(0, end))) return;
        if (end == std::string_view::npos) return;
        reply.remove_prefix(end + 1);
    }
}

// Splits "key: value" or "[key] value" into its lower-case key and its value.
bool SplitLine(std::string_view line, std::string& key, std::string_view& value) {
    // Example: "[Created on] 2001-05-09" gives key "created on" and value "2001-05-09"; "Created:
    // 2001-05-09 12:00" splits at the first colon and keeps the time in the value.
    line = Trim(line);
    if (line.empty()) return false;
    std::size_t cut = std::string_view::npos;
    if (line.front() == '[') {
        cut = line.find(']');
        // A line that opens with '[' and never closes it is not split.
        if (cut == std::string_view::npos) return false;
        key = AsciiLower(Trim(line.substr(1, cut - 1)));
    } else {
        cut = line.find(':');
        if (cut == std::string_view::npos) return false;
        key = AsciiLower(Trim(line.substr(0, cut)));
    }
    value = Trim(line.substr(cut + 1));
    return true;
}

// ---- dates ----

struct Token {
    // Digits make a number token and letters a word token; every other byte only separates.
    bool number = false;
    std::string_view text;
    // Longer digit runs keep -1; DateAt reads a 14-digit stamp again from its text.
    int value = -1;  // numbers of up to 8 digits
    // Example: "2001 - 05" gives 2001 the separator '-', since a blank does not stop a later mark
    // from replacing it.
    char after = 0;  // the first separator after the token other than a blank; ' ' or 0
};

std::vector<Token> Tokenize(std::string_view value) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    // At most 24 tokens are made; the rest of the value is dropped.
    while (i < value.size() && tokens.size() < 24) {
        const char c = value[i];
        if (!IsDigit(c) && !IsLetter(c)) {
            // Only the first non-blank separator after a token sticks: a tab is stored as a blank,
            // and once a mark such as '-' is kept, later bytes leave it.
            if (!tokens.empty() && (tokens.back().after == 0 || tokens.back().after == ' ')) {
                tokens.back().after = c == '\t' ? ' ' : c;
            }
            ++i;
            continue;
        }
        Token token;
        token.number = IsDigit(c);
        const std::size_t start = i;
        while (i < value.size() && (token.number ? IsDigit(value[i]) : IsLetter(value[i]))) ++i;
        token.text = value.substr(start, i - start);
        // Eight digits at most fit an int (99999999).
        if (token.number && token.text.size() <= 8) {
            token.value = 0;
            for (char d : token.text) token.value = token.value * 10 + (d - '0');
        }
        tokens.push_back(token);
    }
    return tokens;
}

// The token must equal `lower` in length too, so a longer word that begins with it does not match.
bool IsWordIn(const Token& token, std::string_view lower) {
    return !token.number && token.text.size() == lower.size() &&
           StartsWithNoCase(token.text, lower);
}

// 1..12 for an English month name or its abbreviation ("Sep", "Sept", "September").
int MonthOf(const Token& token) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    // A word of at least three letters that begins a month name: "Sep", "Sept" and "September"
    // give 9, "Mar" gives 3, "Ma" gives 0.
    if (token.number || token.text.size() < 3) return 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (token.text.size() <= kMonths[m].size() &&
            StartsWithNoCase(token.text, kMonths[m].substr(0, token.text.size()))) {
            return static_cast<int>(m) + 1;
        }
    }
    return 0;
}

// Any word of three letters or more that begins with a day abbreviation, so "Tue" and "Tuesday"
// both count.
bool IsWeekday(const Token& token) {
    static constexpr std::array<std::string_view, 7> kDays = {"mon", "tue", "wed", "thu",
                                                              "fri", "sat", "sun"};
    if (token.number || token.text.size() < 3) return false;
    for (std::string_view day : kDays) {
        if (StartsWithNoCase(token.text, day)) return true;
    }
    return false;
}

// The letter token split off "30th" or "2nd", since digits and letters form separate tokens.
bool IsOrdinal(const Token& token) {
    return IsWordIn(token, "st") || IsWordIn(token, "nd") || IsWordIn(token, "rd") ||
           IsWordIn(token, "th");
}

bool IsNumber(const Token& token, std::size_t minDigits, std::size_t maxDigits) {
    return token.number && token.text.size() >= minDigits && token.text.size() <= maxDigits;
}

// Blank and comma are allowed too, so "2000. 01. 20." still reads as year, month, day.
bool IsDateSeparator(char c) {
    return c == '-' || c == '.' || c == '/' || c == ' ' || c == ',';
}

// kUnknowable: the value gives no certain date ("before ..." or a numeric day and month that
// cannot be told apart); it ends the search in WhoisRegistrationDate.
enum class Found { kDate, kNone, kUnknowable };

struct DateRead {
    Found found = Found::kNone;
    int year = 0, month = 0, day = 0;
};

// Any out-of-range part gives Found::kNone.
DateRead Checked(int year, int month, int day) {
    // Two-digit years from 80 map to the 1900s, the rest to the 2000s: 99 gives 1999, 03 gives
    // 2003.
    if (year < 100) year += year >= 80 ? 1900 : 2000;  // no domain predates 1985
    // February allows 29 here; the leap check below rejects it in common years, so 2001-02-29
    // fails and 2000-02-29 passes (2000 divides by 400).
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1980 || year > 2200 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1]) {
        return {};
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return {};
    return {Found::kDate, year, month, day};
}

// Reads the date that starts at tokens[i].
DateRead DateAt(const std::vector<Token>& t, std::size_t i, DayMonthOrder order) {
    // Bounds-checked access: a layout whose tokens would run past the end sees nullptr and does
    // not match.
    const auto at = [&t](std::size_t k) -> const Token* { return k < t.size() ? &t[k] : nullptr; };
    const Token* a = at(i);
    if (a == nullptr) return {};
    if (IsWordIn(*a, "before") || IsWordIn(*a, "prior")) return {Found::kUnknowable};
    const Token* b = at(i + 1);
    const Token* c = at(i + 2);
    // 2001-05-09, 2000. 01. 20., 2001/05/09
    if (IsNumber(*a, 4, 4) && b && c && IsNumber(*b, 1, 2) && IsNumber(*c, 1, 2) &&
        IsDateSeparator(a->after) && IsDateSeparator(b->after) && a->after != ',') {
        // The first layout that matches decides: if Checked rejects its numbers, no later layout
        // is tried.
        return Checked(a->value, b->value, c->value);
    }
    // 2001-Aug-23
    if (IsNumber(*a, 4, 4) && b && c && MonthOf(*b) && IsNumber(*c, 1, 2)) {
        // Example: tokens 2001, Aug, 23 give 2001-08-23.
        return Checked(a->value, MonthOf(*b), c->value);
    }
    // 26-Nov-1996, 30th April 2003, 2nd April, 2001, 01-Jan-99
    if (IsNumber(*a, 1, 2) && b) {
        std::size_t k = i + 1;
        // "30th April 2003" tokenizes as 30, th, April, 2003; the ordinal token is stepped over.
        if (IsOrdinal(*b)) ++k;
        const Token* month = at(k);
        const Token* year = at(k + 1);
        // A two-digit year takes Checked's century rule: "01-Jan-99" gives 1999-01-01.
        if (month && year && MonthOf(*month) && (IsNumber(*year, 4, 4) || IsNumber(*year, 2, 2))) {
            return Checked(year->value, MonthOf(*month), a->value);
        }
    }
    // April 18, 2002; Apr 18 19:12:00 GMT 2002
    if (MonthOf(*a) && b && IsNumber(*b, 1, 2)) {
        std::size_t k = i + 2;
        if (c && IsOrdinal(*c)) ++k;
        // Up to six tokens of time or zone may stand between day and year: in "Apr 18 19:12:00 GMT
        // 2002" the year comes after 19, 12, 00 and GMT.
        for (std::size_t skipped = 0; skipped < 6 && at(k); ++skipped, ++k) {
            const Token& next = t[k];
            if (IsNumber(next, 4, 4)) return Checked(next.value, MonthOf(*a), b->value);
            const bool timePart = IsNumber(next, 1, 2);
            // Any word of five letters or fewer passes as a zone name.
            const bool zone = !next.number && next.text.size() <= 5;
            if (!timePart && !zone) break;
        }
        // A month and day without a year give nothing.
        return {};
    }
    // 06-04-2004, 12/18/2001, 31.12.1999; 16/09/03 only where the registry's order is known
    if (IsNumber(*a, 1, 2) && b && c && IsNumber(*b, 1, 2) &&
        (IsNumber(*c, 4, 4) || (IsNumber(*c, 2, 2) && order != DayMonthOrder::kUnknown)) &&
        a->after == b->after && (a->after == '-' || a->after == '.' || a->after == '/')) {
        int first = a->value;
        int second = b->value;
        // Dots are written day first everywhere.
        if (order == DayMonthOrder::kUnknown && a->after == '.') order = DayMonthOrder::kDayFirst;
        if (order == DayMonthOrder::kUnknown) {
            // Only a number above 12 settles the order: with no registry order, 12/18/2001 becomes
            // month first and reads 2001-12-18, while 06-04-2004 is unknowable.
            if (first > 12 && second <= 12) order = DayMonthOrder::kDayFirst;
            if (second > 12 && first <= 12) order = DayMonthOrder::kMonthFirst;
            if (order == DayMonthOrder::kUnknown) return {Found::kUnknowable};
        }
        // After this, `first` holds the day and `second` the month in either order; "16/09/03"
        // with a day-first registry gives 2003-09-16.
        if (order == DayMonthOrder::kMonthFirst) std::swap(first, second);
        return Checked(c->value, second, first);
    }
    // 20010509, 20020903000000
    if (IsNumber(*a, 8, 8)) return Checked(a->value / 10000, a->value / 100 % 100, a->value % 100);
    if (IsNumber(*a, 14, 14)) {
        // A 14-digit stamp has no numeric value, so its first eight characters are tokenized again
        // and read as YYYYMMDD: 20020903000000 gives 2002-09-03.
        const std::vector<Token> day = Tokenize(a->text.substr(0, 8));
        return DateAt(day, 0, order);
    }
    return {};
}

DateRead ReadDate(std::string_view value, DayMonthOrder order, bool anywhere) {
    const std::vector<Token> tokens = Tokenize(value.substr(0, kValueCap));
    std::size_t i = 0;
    // One leading week day is skipped, so "Tue Apr 18 ..." reads from "Apr".
    if (i < tokens.size() && IsWeekday(tokens[i]) && !MonthOf(tokens[i])) ++i;
    // Here the date must start at the first token, and kUnknowable passes back to the caller.
    if (!anywhere) return DateAt(tokens, i, order);
    // Each token is tried as a start, and the first real date wins while unknowable readings are
    // passed over: in "0-UANIC 20020903000000" the tokens 0 and UANIC give nothing and the stamp
    // gives 2002-09-03.
    for (; i < tokens.size(); ++i) {
        const DateRead read = DateAt(tokens, i, order);
        if (read.found == Found::kDate) return read;
    }
    return {};
}

std::string Formatted(const DateRead& date) {
    char text[16];
    // Called only with kDate reads, whose year has four digits and month and day two, so the text
    // is ten characters within the 16-byte buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// ---- lines ----

// The value after `key` when `line` starts with it (a blank in the key stands for any run of
// blanks): nullopt when it does not.
std::optional<std::string_view> ValueAfter(std::string_view line, std::string_view key) {
    std::size_t at = 0;
    // Key letters are compared with the lowered line, so keys must be lower case; a blank in the
    // key needs at least one blank in the line and takes the whole run.
    for (const char k : key) {
        if (k == ' ') {
            if (at >= line.size() || !IsBlank(line[at])) return std::nullopt;
            while (at < line.size() && IsBlank(line[at])) ++at;
        } else {
            if (at >= line.size() || Lower(line[at]) != k) return std::nullopt;
            ++at;
        }
    }
    std::string_view rest = line.substr(at);
    // The key must be followed by the line's end or a separator, so "created" does not match
    // "createdby:"; 0xEF lets a full-width colon through.
    if (!rest.empty() && rest.front() != ':' && rest.front() != ' ' && rest.front() != '\t' &&
        rest.front() != '.' && rest.front() != ']' && rest.front() != '#' &&
        rest.front() != static_cast<char>(0xEF)) {
        return std::nullopt;
    }
    if (StartsWithNoCase(rest, "\xEF\xBC\x9A")) rest.remove_prefix(3);  // full-width colon
    // Example: "Created On..........: 2001-05-09" with key "created on" leaves "2001-05-09"; with
    // key "created" it leaves "On..........: 2001-05-09", which LooksLikeDate rejects.
    while (!rest.empty() && (rest.front() == ':' || IsBlank(rest.front()) || rest.front() == '.' ||
                             rest.front() == ']' || rest.front() == '"' || rest.front() == '#')) {
        rest.remove_prefix(1);
    }
    return rest;
}

// Whether a value can start a date: a digit, a month or week day, or "before".
bool LooksLikeDate(std::string_view value) {
    // Only the first 24 bytes are tokenized, and the value must open directly with a digit or
    // letter, so "(2001)" is rejected.
    const std::vector<Token> tokens = Tokenize(value.substr(0, 24));
    if (tokens.empty() || value.empty() || !(IsDigit(value.front()) || IsLetter(value.front()))) {
        return false;
    }
    const Token& first = tokens.front();
    return first.number || MonthOf(first) || IsWeekday(first) || IsWordIn(first, "before");
}

// The part of a chained reply after the root's record of the top-level domain (which ends
// with "source: IANA"); the root's record of a domain it registers itself (.int) stays.
std::string_view WithoutRootPart(std::string_view reply) {
    std::string_view rest = reply;
    std::size_t offset = 0;
    std::size_t cut = 0;
    bool topLevel = false;
    // `offset` tracks the start of the next line; each "source: IANA" after a dot-free domain name
    // moves the cut to the line after it, so the last one wins.
    ForEachLine(reply, [&](std::string_view line) {
        offset += line.size() + 1;
        std::string key;
        std::string_view value;
        if (!SplitLine(line.substr(0, kLineCap), key, value)) return true;
        if (key == "domain") topLevel = value.find('.') == std::string_view::npos;
        if (key == "source" && topLevel && AsciiLower(value) == "iana") cut = offset;
        return true;
    });
    // Example: a root part with "domain: COM" ending in "source: IANA" is dropped; "domain:
    // EXAMPLE.INT" has a dot and cuts nothing. With no cut the whole reply is kept, and a cut at
    // or past its end leaves nothing.
    if (cut > 0) rest = cut < reply.size() ? reply.substr(cut) : std::string_view();
    return rest;
}

bool StartsOtherBlock(std::string_view line) {
    // The key before the first colon, trimmed and lowered, must equal one of kOtherBlocks exactly.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string key = AsciiLower(Trim(line.substr(0, colon)));
    for (std::string_view other : kOtherBlocks) {
        if (key == other) return true;
    }
    return false;
}

}  // namespace

// The trimmed value of the first "refer" or "whois" line with a non-empty value, in either form
// SplitLine knows; reading stops there, and nullopt when there is none.
std::optional<std::string> WhoisReferral(std::string_view reply) {
    std::optional<std::string> server;
    ForEachLine(reply, [&server](std::string_view line) {
        std::string key;
        std::string_view value;
        if (SplitLine(line.substr(0, kLineCap), key, value) && (key == "refer" || key == "whois") &&
            !value.empty()) {
            server = std::string(value);
            return false;
        }
        return true;
    });
    return server;
}

std::optional<std::string> ParseWhoisDate(std::string_view value, DayMonthOrder order) {
    // The date must begin at the value's first token, after any week day; unknowable or impossible
    // dates give nullopt.
    const DateRead read = ReadDate(Trim(value), order, false);
    if (read.found != Found::kDate) return std::nullopt;
    return Formatted(read);
}

std::optional<std::string> WhoisRegistrationDate(std::string_view reply, std::string_view domain) {
    // rfind gives npos for a name without a dot, and npos + 1 wraps to 0, so the whole name is
    // taken as the TLD.
    const std::string tld = AsciiLower(domain.substr(domain.rfind('.') + 1));
    std::vector<const RegistryRule*> rules;
    DayMonthOrder order = DayMonthOrder::kUnknown;
    for (const RegistryRule& rule : kRegistryRules) {
        if (rule.tld != tld) continue;
        rules.push_back(&rule);
        if (order == DayMonthOrder::kUnknown) order = rule.order;
    }

    std::optional<std::string> date;
    // A block runs between blank lines; its first line decides whether the whole block belongs to
    // a contact and is skipped.
    bool blockStart = true;
    bool otherBlock = false;
    bool valueOnNextLine = false;
    ForEachLine(WithoutRootPart(reply), [&](std::string_view raw) {
        std::string_view line = Trim(raw.substr(0, kLineCap));
        if (line.empty()) {
            blockStart = true;
            otherBlock = false;
            return true;
        }
        if (blockStart) otherBlock = StartsOtherBlock(line);
        blockStart = false;
        if (otherBlock) return true;
        // Dropping the '[' lets "[Created on] 2001-05-09" match "created on", with ValueAfter
        // stepping over the ']'.
        if (!line.empty() && line.front() == '[') line.remove_prefix(1);

        std::optional<std::string_view> value;
        bool anywhere = false;
        // A key found on an earlier line with nothing after it: this line is its value when it
        // looks like a date, and the flag is spent either way.
        if (valueOnNextLine) {
            valueOnNextLine = false;
            if (LooksLikeDate(line)) value = line;
        }
        // Registry keys come before the common ones; the first whose value holds the marker wins,
        // and the date may then stand anywhere in that value.
        for (const RegistryRule* rule : rules) {
            if (value || rule->key.empty()) continue;
            const auto ruled = ValueAfter(line, rule->key);
            if (ruled && ContainsNoCase(*ruled, rule->marker)) {
                value = ruled;
                anywhere = true;
            }
        }
        if (!value) {
            // Among the common keys the longest match wins, whatever its place in kKeys; a key no
            // longer than the best so far is not tried.
            std::size_t longest = 0;
            for (const std::string& key : kKeys) {
                if (key.size() <= longest) continue;
                const auto candidate = ValueAfter(line, key);
                if (!candidate) continue;
                if (candidate->empty()) {
                    // A key with nothing after it defers to the next line and drops any shorter
                    // key's value on this line.
                    valueOnNextLine = true;
                    longest = key.size();
                    value.reset();
                } else if (LooksLikeDate(*candidate)) {
                    // A longer key with a date-like value cancels a deferral set by a shorter key.
                    valueOnNextLine = false;
                    longest = key.size();
                    value = candidate;
                }
            }
        }
        // Lines without a value for a key are passed over.
        if (!value) return true;
        const DateRead read = ReadDate(*value, order, anywhere);
        // A date also ends the search, since only kNone goes on, so the first date found is the
        // one returned.
        if (read.found == Found::kDate) date = Formatted(read);
        // A date that cannot be known ends the search: what follows is someone else's.
        return read.found == Found::kNone;
    });
    // nullopt when no line gave a date or an unknowable one came first.
    return date;
}
