// The workbook's first sheet read with a bounded scan: the cells as written, whatever the
// pieces the parts arrive in; a damaged part, archive or a lying size refused with its place.
#include "history/workbook_sheet_reader.h"

#include <gtest/gtest.h>

#include "support/zip_fixture.h"

namespace {

// The sheet text before the rows: a declaration, the root element with its namespace and a
// dimension element. Cases put their rows between this and kSheetEnd, which adds an element after
// sheetData.
constexpr std::string_view kSheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
    "ref=\"A1:D3\"/><sheetData>";
constexpr std::string_view kSheetEnd = "</sheetData><pageMargins left=\"0.7\"/></worksheet>";

// Wraps rows so that each case spells out only its rows.
std::string Sheet(std::string_view rows) {
    return std::string(kSheetStart) + std::string(rows) + std::string(kSheetEnd);
}

// Builds an inline-string cell with a style attribute. The text goes in raw, so cases can feed
// entities, CDATA or escapes for the reader to decode.
std::string Inline(std::string_view reference, std::string_view text) {
    return "<c r=\"" + std::string(reference) + "\" s=\"1\" t=\"inlineStr\"><is><t>" +
           std::string(text) + "</t></is></c>";
}

// Every row as "N:cell|cell" on a line of its own.
struct Collected {
    std::string rows;
    SheetFault fault;
    bool read = false;
};

// The taker appends each row's number and its cells joined by '|'. It returns an empty string to
// accept the row, while a non-empty string refuses it. It captures rows by reference, so it must
// not outlive the string it writes to.
SheetRowTaker Collect(std::string& rows) {
    return [&rows](std::size_t row, std::vector<std::string>& cells) {
        rows += std::to_string(row) + ":";
        for (std::size_t i = 0; i < cells.size(); ++i) rows += (i ? "|" : "") + cells[i];
        rows += "\n";
        return std::string();
    };
}

// Feeds the shared-strings part and the sheet part to the reader in pieces of chunk bytes, and
// records whether it read them and any fault.
Collected ReadParts(std::string_view shared, std::string_view sheet, std::size_t chunk) {
    Collected got;
    got.read = ReadSheetParts(shared, sheet, chunk, Collect(got.rows), got.fault);
    return got;
}

Collected ReadArchive(const std::string& archive) {
    Collected got;
    got.read = ReadWorkbookSheet(archive, Collect(got.rows), got.fault);
    return got;
}

// Entry 0 is plain text. Entry 1 has two rich runs, the second keeping its trailing space, plus a
// phonetic run. Entry 2 is empty. Indices 1, 0, 2 therefore read as "rich |plain|".
constexpr std::string_view kShared =
    "<?xml version=\"1.0\"?><sst count=\"2\" uniqueCount=\"2\"><si><t>plain</t></si>"
    "<si><r><rPr><b/></rPr><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>reading</t></rPh></si><si/></sst>";

// Cells land by their column reference, so D3 yields three empty fields before "x", and a missing
// row 2 produces no line. Only control-character escapes are decoded: _x0001_ and _x000D_ become
// bytes, while _x0041_ stays as written. Cells without references take the next column and row,
// and a formula cell yields its stored value.
TEST(WorkbookSheetReader, ReadsCellsAsWrittenWhateverThePiecesTheyArriveIn) {
    const struct {
        const char* what;
        std::string sheet;
        std::string rows;
    } cases[] = {
        {"the export's inline strings, an empty cell and a row left out",
         Sheet("<row r=\"1\">" + Inline("A1", "a.com") + "<c r=\"B1\" s=\"1\"/>" +
               Inline("C1", "\xE4\xB8\xAD") + "</row><row r=\"3\">" + Inline("D3", "x") + "</row>"),
         "1:a.com||\xE4\xB8\xAD\n3:|||x\n"},
        {"entities, character references, CDATA and escaped control characters",
         Sheet("<row r=\"1\">" + Inline("A1", "&lt;&amp;&gt;&quot;&apos;&#20013;&#x4E2D;") +
               "<c r=\"B1\" t=\"inlineStr\"><is><t><![CDATA[<b>&amp;]]></t></is></c>" +
               Inline("C1", "a_x0001_b_x000D_c_x0041_d") + "</row>"),
         "1:<&>\"'\xE4\xB8\xAD\xE4\xB8\xAD|<b>&amp;|a\x01"
         "b\rc_x0041_d\n"},
        {"shared strings, rich runs joined, phonetic runs left out",
         Sheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>0</v></c>"
               "<c r=\"C2\" t=\"s\"><v>2</v></c></row>"),
         "2:rich |plain|\n"},
        {"numbers, formula results and cells without references",
         Sheet("<row><c><v>12.5</v></c><c t=\"str\"><f>A1</f><v>12.5</v></c></row>"
               "<row><c s=\"2\"><v>7</v></c></row>"),
         "1:12.5|12.5\n2:7\n"},
        {"comments, single quotes and blanks inside tags",
         Sheet("<!-- a > b --><row  r='4' >" + std::string("<c r='B4' t='inlineStr' ><is>") +
               "<t>x</t ></is></c></row>"),
         "4:|x\n"},
        {"an empty sheet", Sheet(""), ""},
    };
    for (const auto& c : cases) {
        // One-byte pieces split every tag and entity, seven bytes split them at odd places, and 1
        // MiB passes each part whole; all three must give the same rows.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            const Collected got = ReadParts(kShared, c.sheet, chunk);
            EXPECT_TRUE(got.read) << c.what << ": " << got.fault.error;
            EXPECT_EQ(got.rows, c.rows) << c.what << ", chunk " << chunk;
        }
    }
}

// The fault's row is the row being read when the reader refuses, or 0 for faults at the part
// level. row2 leaves row 2 open, so most cases fail inside it. A row whose r is 1048577 is
// reported as row 3, not by its r value.
TEST(WorkbookSheetReader, RefusesAPartOutOfFormWithItsRow) {
    const std::string row2 = "<row r=\"1\">" + Inline("A1", "a") + "</row><row r=\"2\">";
    // Ends inside the cell of row 2.
    const std::string full = Sheet(row2 + Inline("A2", "a") + "</row>");
    // Dropping kSheetEnd plus 10 more bytes removes the 6 of "</row>" and the 4 of "</c>".
    const std::string cut = full.substr(0, full.size() - kSheetEnd.size() - 10);
    const struct {
        const char* what;
        std::string sheet;
        std::size_t row;  // 0: the sheet part
    } cases[] = {
        {"an unknown entity", Sheet(row2 + Inline("A2", "&nbsp;") + "</row>"), 2},
        {"an entity never ended", Sheet(row2 + Inline("A2", "&amp") + "</row>"), 2},
        {"a reference out of range", Sheet(row2 + Inline("A2", "&#x110000;") + "</row>"), 2},
        {"a reference to nothing", Sheet(row2 + Inline("A2", "&#0;") + "</row>"), 2},
        {"a shared string that is not there",
         Sheet(row2 + "<c r=\"A2\" t=\"s\"><v>3</v></c></row>"), 2},
        {"an error value", Sheet(row2 + "<c r=\"A2\" t=\"e\"><v>#N/A</v></c></row>"), 2},
        {"cells out of order", Sheet(row2 + Inline("B2", "b") + Inline("A2", "a") + "</row>"), 2},
        {"a cell past the widest sheet", Sheet(row2 + Inline("BM2", "b") + "</row>"), 2},
        {"a cell reference out of form", Sheet(row2 + Inline("2A", "b") + "</row>"), 2},
        {"rows out of order", Sheet(row2 + "</row><row r=\"2\"></row>"), 2},
        {"a row past the format's last", Sheet(row2 + "</row><row r=\"1048577\"></row>"), 3},
        {"a cell outside a row", Sheet(Inline("A1", "a")), 0},
        {"a cell longer than the format holds",
         Sheet(row2 + Inline("A2", std::string(kMaxCellBytes + 1, 'x')) + "</row>"), 2},
        {"an end tag out of place", Sheet(row2 + "</c></row>"), 2},
        {"the part cut short", cut, 2},
        {"a tag never ended", std::string(kSheetStart) + "<row r=\"1\"", 0},
        {"a document type (entities declared there)",
         "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + Sheet(row2 + Inline("A2", "&a;") + "</row>"), 0},
        {"a tag longer than the scan holds",
         Sheet("<row r=\"1\" x=\"" + std::string(70'000, 'x') + "\"></row>"), 0},
        {"a second root", Sheet("") + "<worksheet/>", 0},
        {"no XML at all", "PK\x03\x04 not a sheet", 0},
        {"nothing", "", 0},
    };
    for (const auto& c : cases) {
        // The same fault and row are expected whether the part arrives in 5-byte pieces or whole.
        for (const std::size_t chunk : {std::size_t{5}, std::size_t{1} << 20}) {
            const Collected got = ReadParts(kShared, c.sheet, chunk);
            EXPECT_FALSE(got.read) << c.what;
            EXPECT_EQ(got.fault.row, c.row) << c.what << ": " << got.fault.error;
            EXPECT_FALSE(got.fault.error.empty()) << c.what;
            // The part is checked only for part-level faults, where it must name the sheet.
            if (c.row == 0) {
                EXPECT_EQ(got.fault.part, kSheetPart) << c.what;
            }
        }
    }
    // A bad entity in the shared strings is reported against that part even though the sheet
    // itself is empty.
    const Collected shared =
        ReadParts("<sst><si><t>a&bogus;</t></si></sst>", Sheet(""), std::size_t{1} << 20);
    EXPECT_FALSE(shared.read);
    EXPECT_EQ(shared.fault.part, kSharedStringsPart);
}

// The shared strings are empty here, and the taker refuses row 2. "ab" shows that row 3 never
// reaches the taker, and the fault carries the taker's own text and the row it refused.
TEST(WorkbookSheetReader, TheTakerRefusesARowAndNothingAfterItIsRead) {
    std::string rows;
    SheetFault fault;
    const std::string sheet =
        Sheet("<row r=\"1\">" + Inline("A1", "a") + "</row><row r=\"2\">" + Inline("A2", "b") +
              "</row><row r=\"3\">" + Inline("A3", "c") + "</row>");
    EXPECT_FALSE(ReadSheetParts(
        {}, sheet, 64,
        [&rows](std::size_t row, std::vector<std::string>& cells) {
            rows += cells[0];
            return row == 2 ? std::string("not wanted") : std::string();
        },
        fault));
    EXPECT_EQ(rows, "ab");
    EXPECT_EQ(fault.row, 2u);
    EXPECT_EQ(fault.error, "not wanted");
}

TEST(WorkbookSheetReader, ReadsTheArchiveAndRefusesDamageOrALyingSizeBeforeInflating) {
    const std::string sheet =
        Sheet("<row r=\"1\">" + Inline("A1", "a.com") + "<c r=\"B1\" t=\"s\"><v>0</v></c></row>");
    const std::string archive = ZipArchive({{"[Content_Types].xml", "<Types/>"},
                                            {"xl/sharedStrings.xml", std::string(kShared)},
                                            {"xl/worksheets/sheet1.xml", sheet}});
    const Collected whole = ReadArchive(archive);
    EXPECT_TRUE(whole.read) << whole.fault.error;
    EXPECT_EQ(whole.rows, "1:a.com|plain\n");

    // Each copy changes one part's declared size: 3u << 30 (3 GiB) for the sheet, 300 MiB for the
    // shared strings, and a too-small 100 bytes.
    std::string bomb = archive;
    SetDeclaredSize(bomb, kSheetPart, 3u << 30);
    std::string smaller = archive;
    SetDeclaredSize(smaller, kSheetPart, 100);
    std::string sharedBomb = archive;
    SetDeclaredSize(sharedBomb, kSharedStringsPart, 300u << 20);
    std::string flipped = archive;
    // The sheet's deflated bytes follow its local header, name and extra field.
    const std::size_t header = flipped.rfind("PK\x03\x04", flipped.find(kSheetPart));
    const std::size_t data = header + 30 + kSheetPart.size() +
                             static_cast<unsigned char>(flipped[header + 28]) +
                             256u * static_cast<unsigned char>(flipped[header + 29]);
    // Bytes 4 to 19 of the sheet's deflated data are inverted.
    for (std::size_t i = data + 4; i < data + 20; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    const struct {
        const char* what;
        std::string archive;
        std::string_view part;  // empty: the file as a whole
        const char* saying;
    } cases[] = {
        // Refused from the directory alone, before a byte is inflated.
        {"a sheet claiming to inflate past the bound", bomb, kSheetPart, "inflates to more"},
        {"a sheet claiming less than it holds", smaller, kSheetPart, "damaged"},
        {"shared strings claiming to inflate past the bound", sharedBomb, kSharedStringsPart,
         "inflates to more"},
        {"damaged deflated bytes", flipped, kSheetPart, "damaged"},
        {"no first sheet", ZipArchive({{"xl/worksheets/sheet2.xml", sheet}}), kSheetPart,
         "no first sheet"},
        {"cut in half", archive.substr(0, archive.size() / 2), {}, "not a workbook"},
        {"not an archive", "host,figure\n", {}, "not a workbook"},
        {"an empty archive", "", kSheetPart, "no first sheet"},
    };
    // Every case must be refused, with the fault naming the expected part (empty for the file as a
    // whole) and its error containing the expected phrase.
    for (const auto& c : cases) {
        const Collected got = ReadArchive(c.archive);
        EXPECT_FALSE(got.read) << c.what;
        EXPECT_EQ(got.fault.part, c.part) << c.what << ": " << got.fault.error;
        EXPECT_FALSE(got.fault.error.empty()) << c.what;
        EXPECT_NE(got.fault.error.find(c.saying), std::string::npos) << got.fault.error;
    }
}

}  // namespace
