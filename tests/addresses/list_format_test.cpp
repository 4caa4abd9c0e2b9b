/*
 * Checks list format detection and decoding. Each case writes raw bytes to url.txt and detects the
 * format from the same bytes. It then reads the lines and the count through AddressFile and, where
 * the input allows, decodes and re-encodes it back to the same bytes. Further tests cover encoding
 * into the detected encoding and linear handling of invalid bytes after a BOM.
 */
#include "addresses/list_format.h"

#include <gtest/gtest.h>

#include <fstream>

#include "addresses/address_file.h"
#include "support/temp_dir.h"

namespace {

using Encoding = ListFormat::Encoding;

constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kReplacement = "\x84\x31\xA4\x37";  // U+FFFD in GB18030

// A host list as each kind of editor writes it, read through url.txt as the count, the run and
// zarkel-batch read it.
TEST(ListFormat, ReadsEveryKindOfList) {
    struct Case {
        const char* what;
        std::string bytes;
        ListFormat format;
        std::vector<Text> lines;
    };
    // The default format, expected for CR LF and for empty input, is code page 936 with CR LF and
    // no BOM.
    const ListFormat crlf;
    const ListFormat lf{Encoding::kCodePage936, false, "\n"};
    const ListFormat cr{Encoding::kCodePage936, false, "\r"};
    const ListFormat utf8Lf{Encoding::kUtf8, false, "\n"};
    const ListFormat bomCrlf{Encoding::kUtf8, true, "\r\n"};
    const Case cases[] = {
        {"CR LF", "a.com\r\nb.com\r\n", crlf, {"a.com", "b.com"}},
        {"LF", "a.com\nb.com\n", lf, {"a.com", "b.com"}},
        {"CR", "a.com\rb.com", cr, {"a.com", "b.com"}},
        {"mixed, the first break names the format", "a\nb\r\nc\r\rd", lf, {"a", "b", "c", "", "d"}},
        {"empty lines stay", "a\n\nb\n", lf, {"a", "", "b"}},
        {"empty file", "", crlf, {}},
        {"BOM", std::string(kBom) + "a.com\r\n\xE4\xB8\xAD.cn", bomCrlf, {"a.com", "\xD6\xD0.cn"}},
        {"BOM alone", kBom, ListFormat{Encoding::kUtf8, true, "\r\n"}, {}},
        {"UTF-8 without BOM", "\xE4\xB8\xAD.cn\nb.com\n", utf8Lf, {"\xD6\xD0.cn", "b.com"}},
        {"UTF-8 up to a zero byte", std::string("\xE4\xB8\xAD\n\0\xFF", 6), utf8Lf, {"\xD6\xD0"}},
        {"code page 936", "\xD6\xD0.cn\r\nb.com", crlf, {"\xD6\xD0.cn", "b.com"}},
        {"ASCII only", "a.com\n", lf, {"a.com"}},
        {"invalid bytes", "\xFF\x80x\r\n\xB0\nq", crlf, {"\xFF\x80x", "\xB0", "q"}},
        {"a lead byte takes no CR", "\xB0\r\nq\r\n", crlf, {"\xB0", "q"}},
        {"surrogate is no UTF-8", "\xED\xA0\x80\n", lf, {"\xED\xA0\x80"}},
        {"overlong form is no UTF-8", "\xC0\xAF\n", lf, {"\xC0\xAF"}},
        {"cut short is no UTF-8", "a\n\xE4\xB8", lf, {"a", "\xE4\xB8"}},
        {"zero byte", std::string("a\nb\0c\nd", 7), lf, {"a", "b"}},
        {"BOM with invalid UTF-8",
         std::string(kBom) + "\xFF" + "a\n\xE4\xB8",
         ListFormat{Encoding::kUtf8, true, "\n"},
         {std::string(kReplacement) + "a", std::string(kReplacement) + kReplacement}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const AddressFile file(dir.path());
        // Binary mode writes the bytes unchanged, with no line-end translation.
        std::ofstream(file.Path(), std::ios::binary) << c.bytes;
        // Detection runs on the bytes in memory, while the lines and count come from the file, so
        // both paths are checked against the same expectations.
        const ListFormat format = DetectListFormat(c.bytes);
        EXPECT_EQ(format.encoding, c.format.encoding);
        EXPECT_EQ(format.byteOrderMark, c.format.byteOrderMark);
        EXPECT_EQ(format.lineEnd, c.format.lineEnd);
        EXPECT_EQ(file.ReadAddressList(), c.lines);
        EXPECT_EQ(file.CountText(), std::to_string(c.lines.size()));
        // A well-formed file without a zero byte is written back as it came.
        if (c.bytes.find('\0') == std::string::npos && c.bytes.find('\xFF') == std::string::npos) {
            EXPECT_EQ(EncodeList(DecodeList(c.bytes, format), format), c.bytes);
        }
    }
}

TEST(ListFormat, EncodesInTheFilesOwnEncoding) {
    const Text text = "\xD6\xD0.cn\n";
    // The default format returns the text unchanged, UTF-8 re-encodes it, and the BOM flag
    // prepends the mark, even to empty text.
    EXPECT_EQ(EncodeList(text, ListFormat{}), text);
    EXPECT_EQ(EncodeList(text, ListFormat{Encoding::kUtf8, false, "\n"}), "\xE4\xB8\xAD.cn\n");
    EXPECT_EQ(EncodeList(text, ListFormat{Encoding::kUtf8, true, "\n"}),
              std::string(kBom) + "\xE4\xB8\xAD.cn\n");
    EXPECT_EQ(EncodeList("", ListFormat{Encoding::kUtf8, true, "\n"}), kBom);
}

// Junk after a BOM is replaced byte by byte in linear time, not re-converted per byte.
TEST(ListFormat, JunkAfterABomStaysLinear) {
    const std::string junk = std::string(kBom) + std::string(1 << 20, '\xFF') + "\na";
    const ListFormat format = DetectListFormat(junk);
    ASSERT_EQ(format.encoding, Encoding::kUtf8);
    const Text text = DecodeList(junk, format);
    // With the BOM removed, each of the 1,048,576 junk bytes becomes the 4-byte replacement, and
    // the newline and "a" add 2, giving 4,194,306 bytes.
    EXPECT_EQ(text.size(), (1u << 20) * 4 + 2);
    // The text after the junk still splits off as its own last line.
    EXPECT_EQ(SplitListLines(text).back(), "a");
}

}  // namespace
