/*
 * Checks how PageCharset picks a page's character set and how PageToUtf8 turns the body into UTF-8
 * with that set. Each table row gives a body, a Content-Type value and the expected result. The
 * loop prints both inputs on a mismatch, so a failing row can be found. The first table shows the
 * order: a byte order mark beats the header, the header beats a meta tag, and a guess from the
 * bytes comes last.
 */
#include "service/sources/site_page/page_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace {

// "中文" in GB18030 (and GBK).
const std::string kGbChinese = "\xD6\xD0\xCE\xC4";

// One table row. The third field is a charset name in the first test and the expected UTF-8 text
// in the second.
struct CharsetCase {
    std::string body;
    std::string contentType;
    std::string charset;
};

TEST(PageCharsetTest, ByteOrderMarkThenHeaderThenMetaThenAGuess) {
    // Names come back in one spelling per set: GBK and gb2312 both read as GB18030, and iso-8859-1
    // as WINDOWS-1252. A meta that says utf-16 in an 8-bit body gives UTF-8, and a header charset
    // wins over any meta.
    const CharsetCase cases[] = {
        {"\xEF\xBB\xBF<title>x</title>", "text/html; charset=gbk", "UTF-8"},
        {std::string("\xFF\xFEx\0", 4), "", "UTF-16LE"},
        {std::string("\xFE\xFF\0x", 4), "", "UTF-16BE"},
        {"<p>", "text/html; charset=GBK", "GB18030"},
        {"<p>", "text/html;charset=\"UTF-8\"", "UTF-8"},
        {"<p>", "TEXT/HTML; Charset=gb2312", "GB18030"},
        {"<p>", "text/html; charset=iso-8859-1", "WINDOWS-1252"},
        {"<meta charset=\"utf-8\"><meta charset=gbk>", "text/html; charset=gbk", "GB18030"},
        {"<head><META CHARSET='GB2312'>", "text/html", "GB18030"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">", "",
         "BIG5-HKSCS"},
        {"<meta content=\"text/html; charset=shift_jis\" http-equiv=content-type>", "", "CP932"},
        {"<meta charset=\"utf-16\">", "", "UTF-8"},
        {"<meta name=keywords content=\"charset=gbk\">" + kGbChinese, "", "GB18030"},
        {U8(u8"<title>中文</title>"), "", "UTF-8"},
        {"<title>" + kGbChinese + "</title>", "text/html", "GB18030"},
        {"plain ascii", "", "UTF-8"},
    };
    for (const auto& [body, contentType, charset] : cases) {
        EXPECT_EQ(PageCharset(body, contentType), charset) << body << " | " << contentType;
    }
}

TEST(PageCharsetTest, PageToUtf8ConvertsFromTheCharsetFound) {
    // Conversion never fails. A byte order mark is dropped from the output, and invalid UTF-8
    // under a utf-8 label becomes U+FFFD.
    const CharsetCase cases[] = {
        {kGbChinese, "text/html; charset=gb2312", U8(u8"中文")},
        {"<meta charset=gbk>" + kGbChinese, "", U8(u8"<meta charset=gbk>中文")},
        {std::string("\xEF\xBB\xBF") + "abc", "", "abc"},
        {"\xFF\xFE" + std::string("a\0b\0", 4), "", "ab"},
        {std::string("\xFE\xFF\0a\0b", 6), "", "ab"},
        {"caf\xE9", "text/html; charset=latin1", U8(u8"café")},
        {"ok\xFFok", "text/html; charset=utf-8", U8(u8"ok\uFFFDok")},
        // an unknown label falls back to the guess made without one
        {kGbChinese, "text/html; charset=x-no-such-charset", U8(u8"中文")},
    };
    for (const auto& [body, contentType, utf8] : cases) {
        EXPECT_EQ(PageToUtf8(body, contentType), utf8) << body << " | " << contentType;
    }
}

}  // namespace
