#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/iconv_converter.h"

// The same conversions through the Windows code page API. Bytes are read a character at a
// time only to find where a conversion breaks; whole runs go through in one call. Where the
// system lacks code page 54936 (wine does), GB18030 is read and written as code page 936,
// its two-byte part: four-byte sequences do not convert, and characters outside it are
// written as "?".

namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;
constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;
constexpr std::size_t kChunkCharacters = 16384;

struct Codec {
    UINT from = 0;
    UINT to = 0;
};

// The two code pages live in the handle itself, so a converter owns no memory. Converters are
// kept in thread_local objects, and mingw frees a thread's thread_local storage before it
// runs their destructors: a destructor that freed anything would free a stale pointer.
void* PackCodec(UINT from, UINT to) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(from) << 32 | to);
}

Codec UnpackCodec(const void* handle) {
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    return {static_cast<UINT>(bits >> 32), static_cast<UINT>(bits & 0xFFFFFFFFu)};
}

UINT Gb18030Page() {
    static const UINT page = ::IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
    return page;
}

UINT CodePageNamed(std::string_view name) {
    if (name == "GB18030") return Gb18030Page();
    static const struct {
        const char* name;
        UINT page;
    } kPages[] = {
        {"UTF-8", CP_UTF8},     {"GBK", 936},           {"CP936", 936},
        {"UTF-16LE", kUtf16Le}, {"UTF-16BE", kUtf16Be}, {"BIG5", 950},
        {"BIG5-HKSCS", 950},    {"CP950", 950},         {"CP932", 932},
        {"SHIFT_JIS", 932},     {"CP949", 949},         {"EUC-KR", 949},
        {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"WINDOWS-874", 874},
        {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252},
        {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
        {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"WINDOWS-1258", 1258},
        {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},
        {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},
        {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603},
        {"ISO-8859-15", 28605},
    };
    for (const auto& entry : kPages) {
        if (name == entry.name) return entry.page;
    }
    return 0;
}

// The targets allowed: each holds every character, but for the stand-in for GB18030.
bool IsTargetPage(UINT page) {
    return page == CP_UTF8 || page == Gb18030Page() || page == kUtf16Le;
}

bool Usable(UINT page) {
    return page == kUtf16Le || page == kUtf16Be || (page != 0 && ::IsValidCodePage(page));
}

std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;  // no lead byte: the conversion of this one byte fails
}

// How many bytes the character at `at` takes in code page `page`, by its first bytes.
std::size_t CharacterLength(UINT page, const unsigned char* at, std::size_t left) {
    if (page == CP_UTF8) return Utf8Length(at[0]);
    if (page == kGb18030) {
        if (at[0] < 0x81 || at[0] == 0xFF) return 1;
        return left >= 2 && at[1] >= 0x30 && at[1] <= 0x39 ? 4 : 2;
    }
    CPINFO info;
    if (::GetCPInfo(page, &info) && info.MaxCharSize > 1) {
        return ::IsDBCSLeadByteEx(page, at[0]) ? 2 : 1;
    }
    return 1;
}

bool Decode(UINT page, const char* in, std::size_t size, std::wstring& out) {
    if (size == 0) return true;
    const int needed =
        ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in, static_cast<int>(size), nullptr, 0);
    if (needed <= 0) return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed));
    return ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in, static_cast<int>(size),
                                 out.data() + start, needed) == needed;
}

// Decodes characters [first, last) of `in` (`starts` holds their offsets and the end's),
// appending; the index of the first that does not convert, or `last`.
std::size_t DecodeCharacters(UINT page, const char* in, const std::vector<std::size_t>& starts,
                             std::size_t first, std::size_t last, std::wstring& out) {
    if (first == last) return last;
    const std::size_t before = out.size();
    if (Decode(page, in + starts[first], starts[last] - starts[first], out)) return last;
    out.resize(before);
    if (last - first == 1) return first;
    const std::size_t middle = first + (last - first) / 2;
    const std::size_t bad = DecodeCharacters(page, in, starts, first, middle, out);
    if (bad != middle) return bad;
    return DecodeCharacters(page, in, starts, middle, last, out);
}

// UTF-16 in either byte order: a lone surrogate is invalid, a cut-off unit or pair incomplete.
IconvConverter::Stop DecodeUtf16(bool bigEndian, const char* in, std::size_t size,
                                 std::wstring& out, std::size_t& consumed) {
    const auto unit = [&](std::size_t at) -> wchar_t {
        const auto a = static_cast<unsigned char>(in[at]);
        const auto b = static_cast<unsigned char>(in[at + 1]);
        return static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    while (i + 2 <= size) {
        const wchar_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) break;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > size) break;
            const wchar_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) break;
            out.push_back(c);
            out.push_back(low);
            i += 4;
            continue;
        }
        out.push_back(c);
        i += 2;
    }
    consumed = i;
    if (i == size) return IconvConverter::Stop::kDone;
    const wchar_t c = i + 2 <= size ? unit(i) : 0;
    const bool cut = i + 2 > size || (c >= 0xD800 && c <= 0xDBFF && i + 4 > size);
    return cut ? IconvConverter::Stop::kIncomplete : IconvConverter::Stop::kInvalid;
}

IconvConverter::Stop DecodeBytes(UINT page, const char* in, std::size_t size, std::wstring& out,
                                 std::size_t& consumed) {
    if (page == kUtf16Le || page == kUtf16Be) {
        return DecodeUtf16(page == kUtf16Be, in, size, out, consumed);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    consumed = 0;
    while (at < size) {
        starts.clear();
        while (at < size && starts.size() < kChunkCharacters) {
            const std::size_t length = CharacterLength(page, bytes + at, size - at);
            if (at + length > size) break;
            starts.push_back(at);
            at += length;
        }
        const bool cutShort = at < size && starts.size() < kChunkCharacters;
        starts.push_back(at);
        const std::size_t count = starts.size() - 1;
        const std::size_t bad = DecodeCharacters(page, in, starts, 0, count, out);
        if (bad != count) {
            consumed = starts[bad];
            return IconvConverter::Stop::kInvalid;
        }
        consumed = at;
        if (cutShort) return IconvConverter::Stop::kIncomplete;
    }
    return IconvConverter::Stop::kDone;
}

// Every code point decoded has a form in the targets allowed (but code page 936's), so this
// cannot fail.
void Encode(UINT page, const std::wstring& text, std::string& out) {
    if (text.empty()) return;
    if (page == kUtf16Le) {
        const std::size_t start = out.size();
        out.resize(start + text.size() * 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            out[start + 2 * i] = static_cast<char>(text[i] & 0xFF);
            out[start + 2 * i + 1] = static_cast<char>((text[i] >> 8) & 0xFF);
        }
        return;
    }
    const int size = static_cast<int>(text.size());
    const DWORD flags = page == kGbk ? 0 : WC_ERR_INVALID_CHARS;
    const int needed =
        ::WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed));
    const int written = ::WideCharToMultiByte(page, flags, text.data(), size, out.data() + start,
                                              needed, nullptr, nullptr);
    out.resize(start + static_cast<std::size_t>(written > 0 ? written : 0));
}

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from) : m_handle(nullptr) {
    const UINT toPage = CodePageNamed(to);
    const UINT fromPage = CodePageNamed(from);
    if (IsTargetPage(toPage) && Usable(toPage) && Usable(fromPage)) {
        m_handle = PackCodec(fromPage, toPage);  // never null: a target page is not 0
    }
}

// Touches nothing: see PackCodec.
IconvConverter::~IconvConverter() {}

bool IconvConverter::ok() const {
    return m_handle != nullptr;
}

IconvConverter::Stop IconvConverter::Convert(const char* in, std::size_t size, std::string& out,
                                             std::size_t& consumed) {
    consumed = 0;
    if (!ok()) return Stop::kInvalid;
    const Codec codec = UnpackCodec(m_handle);
    std::wstring text;
    const Stop stop = DecodeBytes(codec.from, in, size, text, consumed);
    Encode(codec.to, text, out);
    return stop;
}
