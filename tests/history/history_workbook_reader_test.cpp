// Workbooks the program wrote, read back as history: the result table's export is one run
// dated by the file's time, the long table keeps every value; importing either twice changes
// nothing the second time, and a foreign or damaged workbook is refused whole with its place.
#include "history/history_workbook_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/file_io.h"
#include "export/history_table.h"
#include "export/workbook_writing.h"
#include "export/xlsx_text_writer.h"
#include "history/history_store.h"
#include "history/workbook_sheet_reader.h"
#include "platform/encoding.h"
#include "results/figure_columns.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace {

// Byte strings in the program's code page, kept as Text so they compare byte for byte with what
// the reader returns; kFail is also what the reader gives the hand-typed "-1" cell in the first
// test.
constexpr std::string_view kFail = "\xA1\xC1";                           // "×"
constexpr std::string_view kNotConfigured = "\xCE\xB4\xC5\xE4\xD6\xC3";  // "未配置"
constexpr std::string_view kTitle = "\xB1\xEA\xCC\xE2 \"q\"";            // "标题 "q""

// Records one completed run at a fixed time. Every cell is stamped with that time, so each new
// value starts with firstSeen and lastSeen equal to it. The wait before returning lets the test
// read the store right after.
std::int64_t OneRun(HistoryStore& store, HistoryTime time, std::vector<HistoryCell> cells) {
    const std::int64_t run = store.BeginRun(time, "baidupr baidu ip title sl1");
    for (HistoryCell& cell : cells) cell.time = time;
    store.Record(run, std::move(cells));
    store.EndRun(run, time + 1, RunOutcome::Completed, 2);
    store.WaitIdle();
    return run;
}

// Flattens the whole stored history into one line per value: host, figure, value, first and last
// seen in seconds, source, and "~" for an estimate. Two equal strings mean two equal histories;
// EXPECT_TRUE checks that EachValue finished.
std::string Stored(HistoryStore& store) {
    std::string out;
    EXPECT_TRUE(store.EachValue({}, [&out](const HistoryRow& row) {
        out += row.host + "|" + row.entry.kind + "|" + row.entry.value + "|" +
               std::to_string(row.entry.firstSeen) + "|" + std::to_string(row.entry.lastSeen) +
               "|" + row.entry.source + (row.entry.estimate ? "~" : "") + "\n";
        return true;
    }));
    return out;
}

// The same line format as Stored, but over rows read from a file, so a read can be compared with
// another read or with a literal expectation.
std::string Listed(const std::vector<HistoryRow>& rows) {
    std::string out;
    for (const HistoryRow& row : rows) {
        out += row.host + "|" + row.entry.kind + "|" + row.entry.value + "|" +
               std::to_string(row.entry.firstSeen) + "|" + std::to_string(row.entry.lastSeen) +
               "|" + row.entry.source + (row.entry.estimate ? "~" : "") + "\n";
    }
    return out;
}

// Sets the file's modification time to these Unix seconds, going from sys_seconds to file_clock
// through from_sys; the reader dates an export's values by this time.
void SetFileTime(const std::string& path, HistoryTime time) {
    std::filesystem::last_write_time(
        path,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{time}}));
}

// Builds one result-table row with the host in column 0 and each figure's text in the column
// ColumnOf gives it. Columns left unset stay empty, and the reader takes them as no value.
ResultModel::Row TableRow(Text host, std::vector<std::pair<Figure, Text>> cells) {
    ResultModel::Row row;
    row[0] = std::move(host);
    for (auto& [figure, text] : cells) row[static_cast<std::size_t>(ColumnOf(figure))] = text;
    return row;
}

TEST(HistoryWorkbook, AnExportIsOneRunDatedByItsFileTimeAndASecondImportChangesNothing) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    // kWritten is 600 seconds after the run, so a value seen at kRun and again in the file ends
    // with firstSeen kRun and lastSeen kWritten.
    constexpr HistoryTime kRun = 1773097200;
    constexpr HistoryTime kWritten = kRun + 600;
    OneRun(store, kRun,
           {{"a.com", "baidu", "12,000", 0, "engine=www.baidu.com", true},
            {"a.com", "ip", "1.2.3.4", 0, "dns"},
            {"a.com", "baidupr", Text(kFail), 0, "failed=blocked"},
            {"b.com", "title", Text(kTitle), 0, "site"},
            {"b.com", "baidupr", Text(kNotConfigured), 0}});
    // The table that run showed, and a cell edited to the service's "-1" by hand.
    const ExportRows table = {
        TableRow("a.com", {{Figure::kBaiduIndex, "12,000"},
                           {Figure::kSiteIp, "1.2.3.4"},
                           {Figure::kBaiduWeight, Text(kFail)}}),
        TableRow("b.com", {{Figure::kSiteTitle, Text(kTitle)},
                           {Figure::kBaiduWeight, Text(kNotConfigured)},
                           {Figure::kBaiduDayIndex, "-1"}}),
    };
    const std::string path = dir.File("result.xls");
    ASSERT_TRUE(WriteWorkbook(path, table));
    // Set after WriteWorkbook, because writing the file moves its modification time.
    SetFileTime(path, kWritten);

    const std::optional<HistoryTableRead> read = ReadHistoryFile(path);
    ASSERT_TRUE(read);
    // On refusal, the row, part and message are printed to show where the reader stopped.
    ASSERT_FALSE(read->Refused()) << read->badLine << " " << read->badPart << " " << read->error;
    // Each imported value is seen only at kWritten and has an empty source.
    const std::string at = "|" + std::to_string(kWritten) + "|" + std::to_string(kWritten) + "|\n";
    // In column order; the empty cells (figures not ticked) are no values; "-1" is the fail mark.
    EXPECT_EQ(Listed(read->rows), "a.com|baidupr|" + Text(kFail) + at + "a.com|baidu|12,000" + at +
                                      "a.com|ip|1.2.3.4" + at + "b.com|baidupr|" +
                                      Text(kNotConfigured) + at + "b.com|title|" + Text(kTitle) +
                                      at + "b.com|sl1|" + Text(kFail) + at);

    // Into the history the run wrote: each value seen again at the file's time stretches the one
    // held, sources kept; only the hand-made fail mark is new.
    EXPECT_EQ(store.Merge(read->rows), 6u);
    // Six is five values stretched to kWritten plus the one new sl1 fail mark; the snapshot is the
    // baseline for the second import.
    const std::string once = Stored(store);
    EXPECT_NE(once.find("a.com|baidu|12,000|" + std::to_string(kRun) + "|" +
                        std::to_string(kWritten) + "|engine=www.baidu.com~\n"),
              std::string::npos)
        << once;
    EXPECT_NE(once.find("b.com|sl1|" + Text(kFail) + at), std::string::npos) << once;
    // The file is read again rather than reusing the rows, so a fresh read must also add nothing.
    EXPECT_EQ(store.Merge(ReadHistoryFile(path)->rows), 0u);
    EXPECT_EQ(Stored(store), once);

    // Into an empty history: one run at the file's time, the same the second time.
    HistoryStore fresh(dir.File("fresh.sqlite"));
    // In an empty history all six values are new.
    EXPECT_EQ(fresh.Merge(read->rows), 6u);
    const std::string first = Stored(fresh);
    EXPECT_EQ(fresh.Merge(ReadHistoryFile(path)->rows), 0u);
    EXPECT_EQ(Stored(fresh), first);

    // An export of an empty table holds nothing to import, and is no error.
    ASSERT_TRUE(WriteWorkbook(dir.File("empty.xls"), {}));
    // WriteWorkbook with no rows still writes a file; reading it gives an empty result that is not
    // refused.
    const auto empty = ReadHistoryFile(dir.File("empty.xls"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->Refused()) << empty->error;
    EXPECT_TRUE(empty->rows.empty());
}

// One history is written as both a workbook and a CSV, and the two reads must list the same rows
// in the same order.
TEST(HistoryWorkbook, TheLongTableAsAWorkbookReadsAsItsCsvDoes) {
    TempDir dir;
    HistoryStore from(dir.File("from.sqlite"));
    OneRun(from, 1773097200,
           {{"a.com", "baidu", "12,000", 0, "engine=www.baidu.com", true},
            {"a.com", "title", "say \"hi\"\r\n\xD6\xD0", 0, "site"},
            {"b.com", "pr", Text(kFail), 0, "failed=blocked"},
            {"b.com", "whois", "2001-02-03", 0, ""}});
    OneRun(from, 1773183600,
           {{"a.com", "baidu", "9000", 0, "engine=www.baidu.com", true},
            {"b.com", "pr", Text(kFail), 0, "failed=unreachable"}});
    for (const char* name : {"h.xlsx", "h.csv"}) {
        HistoryTableWriter table(dir.File(name));
        from.EachValue({}, [&table](const HistoryRow& row) {
            table.Add(row);
            return true;
        });
        ASSERT_TRUE(table.Close());
    }
    const auto book = ReadHistoryFile(dir.File("h.xlsx"));
    const auto csv = ReadHistoryFile(dir.File("h.csv"));
    ASSERT_TRUE(book && csv);
    ASSERT_FALSE(book->Refused()) << book->badLine << " " << book->error;
    EXPECT_EQ(Listed(book->rows), Listed(csv->rows));
    // Five values: the two different baidu readings count separately, while the pr fail mark seen
    // in both runs is one value.
    EXPECT_EQ(book->rows.size(), 5u);

    HistoryStore into(dir.File("into.sqlite"));
    // The workbook rows rebuild the history exactly; merging them again, or into the source
    // history, adds nothing.
    EXPECT_EQ(into.Merge(book->rows), 5u);
    EXPECT_EQ(Stored(into), Stored(from));
    EXPECT_EQ(into.Merge(book->rows), 0u);
    EXPECT_EQ(from.Merge(book->rows), 0u);
    EXPECT_EQ(Stored(into), Stored(from));
}

// A workbook of these rows, written cell by cell as the program's writer writes them.
std::string Written(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    // Writes each string as a text cell at its zero-based row and column. The path is returned so
    // that a case can build its file inline.
    XlsxTextWriter writer(path);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            writer.WriteText(static_cast<int>(row), static_cast<int>(column), rows[row][column]);
        }
    }
    EXPECT_TRUE(writer.Close());
    return path;
}

TEST(HistoryWorkbook, RefusesAForeignOrDamagedWorkbookWholeWithItsRowOrPart) {
    TempDir dir;
    // The export's headers, converted from the program's code page to UTF-8 as the workbook writer
    // stores them.
    std::vector<std::string> exportHeader;
    for (int column = 0; column < kResultColumnCount; ++column) {
        exportHeader.push_back(Gb18030ToUtf8(Text(ColumnLookAt(column).exportHeader)));
    }
    const std::vector<std::string> host = {"a.com", "5"};
    // One column more than the result table has, with a host in front.
    std::vector<std::string> wide(kResultColumnCount + 1, "1");
    wide[0] = "a.com";
    const std::vector<std::string> longHeader = {"host",       "figure",    "value",
                                                 "first_seen", "last_seen", "source"};
    const std::vector<std::string> good = {
        "a.com", "baidu", "5", "2026-03-09 23:00:00", "2026-03-09 23:00:00", ""};
    std::vector<std::string> badTime = good;
    badTime[3] = "2026-02-30 23:00:00";
    std::vector<std::string> unknown = good;
    unknown[1] = "satellite";
    // A minimal archive whose sheet entry claims a size of 3u << 30 = 3,221,225,472 bytes; the
    // reader is expected to refuse it at the sheet part, not at a row.
    std::string bomb = ZipArchive({{"xl/worksheets/sheet1.xml", "<worksheet/>"}});
    SetDeclaredSize(bomb, kSheetPart, 3u << 30);
    std::string headerCells;
    for (const std::string& header : longHeader) {
        headerCells += "<c t=\"inlineStr\"><is><t>" + header + "</t></is></c>";
    }
    // A hand-built sheet with the long header as inline strings, then row 2 holding a cell of type
    // "e"; it is expected to be refused at row 2.
    const std::string errorCell = ZipArchive(
        {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">" + headerCells +
                                          "</row><row r=\"2\"><c r=\"A2\" t=\"e\"><v>#REF!</v>"
                                          "</c></row></sheetData></worksheet>"}});
    // A valid export with its last 100 bytes cut off; it is expected to be refused with neither a
    // row nor a part.
    std::string truncated = ReadWholeFile(Written(dir.File("t.xlsx"), {exportHeader, host}));
    truncated.resize(truncated.size() - 100);

    // Each case gives the expected 1-based row, or 0 when the refusal is not tied to a row, and
    // the expected part, empty when it is not tied to a part.
    const struct {
        const char* what;
        std::string path;
        std::size_t row;
        std::string_view part;
    } cases[] = {
        {"a foreign sheet",
         Written(dir.File("f.xlsx"), {{"rank", "domain"}, {"1", "a.com"}}),
         1,
         {}},
        {"the export's headers but one",
         Written(dir.File("h.xlsx"),
                 {std::vector<std::string>(exportHeader.begin(), exportHeader.end() - 1), host}),
         1,
         {}},
        {"a figure without its host",
         Written(dir.File("n.xlsx"), {exportHeader, host, {"", "5"}}),
         3,
         {}},
        {"a row wider than the export",
         Written(dir.File("w.xlsx"), {exportHeader, host, host, wide}),
         4,
         {}},
        {"the long table with a bad date",
         Written(dir.File("d.xlsx"), {longHeader, good, good, badTime}),
         4,
         {}},
        {"the long table with an unknown figure",
         Written(dir.File("u.xlsx"), {longHeader, unknown}),
         2,
         {}},
        {"a cell of an error value", dir.File("e.xlsx"), 2, {}},
        {"an empty sheet", Written(dir.File("0.xlsx"), {}), 0, kSheetPart},
        {"a sheet claiming to inflate past the bound", dir.File("b.xlsx"), 0, kSheetPart},
        {"cut short", dir.File("c.xlsx"), 0, {}},
    };
    // These three files are only named in the table; they must exist before the loop reads them.
    ASSERT_TRUE(WriteWholeFile(dir.File("e.xlsx"), errorCell));
    ASSERT_TRUE(WriteWholeFile(dir.File("b.xlsx"), bomb));
    ASSERT_TRUE(WriteWholeFile(dir.File("c.xlsx"), truncated));
    // Every case must give a result flagged as a workbook and refused whole, at the expected row
    // and part, with no rows kept.
    for (const auto& c : cases) {
        const auto read = ReadHistoryFile(c.path);
        ASSERT_TRUE(read) << c.what;
        EXPECT_TRUE(read->Refused()) << c.what;
        EXPECT_TRUE(read->workbook) << c.what;
        EXPECT_EQ(read->badLine, c.row) << c.what << ": " << read->error;
        EXPECT_EQ(read->badPart, c.part) << c.what << ": " << read->error;
        EXPECT_TRUE(read->rows.empty()) << c.what;
    }
    // Not a workbook by its first bytes: read as a CSV table, and refused as one.
    ASSERT_TRUE(WriteWholeFile(dir.File("x.xlsx"), "rank,domain\n"));
    const auto csv = ReadHistoryFile(dir.File("x.xlsx"));
    ASSERT_TRUE(csv);
    EXPECT_FALSE(csv->workbook);
    EXPECT_EQ(csv->badLine, 1u);
    // A file that does not exist gives no result at all, which is distinct from a refusal.
    EXPECT_FALSE(ReadHistoryFile(dir.File("missing.xlsx")));
}

}  // namespace
