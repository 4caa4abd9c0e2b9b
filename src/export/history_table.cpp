/*
 * Writes history rows either to a workbook through XlsxTextWriter or as CSV text gathered in
 * memory. The constructor picks one by the path's suffix and writes the header row at once. Add
 * converts host and value from code page 936 to UTF-8, formats both times with HistoryTimeText and
 * appends one row. Close hands the workbook, or the whole CSV string, to the file layer, so
 * nothing reaches the target before then.
 */
#include "export/history_table.h"

#include <chrono>
#include <cstdio>

#include "common/file_io.h"
#include "export/csv_writing.h"
#include "export/xlsx_text_writer.h"
#include "platform/encoding.h"

namespace {

// The window's export names its workbooks ".xls"; both suffixes get one.
bool IsWorkbookPath(const std::string& path) {
    return path.ends_with(".xlsx") || path.ends_with(".xls");
}

std::string SourceText(const HistoryEntry& entry) {
    if (entry.source.empty()) return {};
    // An empty source stays empty even for an estimate; otherwise an estimate gets ";estimate"
    // appended, so "web" becomes "web;estimate".
    return entry.estimate ? entry.source + ";estimate" : entry.source;
}

}  // namespace

std::string HistoryTimeText(HistoryTime time) {
    using namespace std::chrono;
    // The time counts seconds from the Unix epoch. floor<days> rounds down, so even a time before
    // 1970 gets an hour of 0..23; 86399 gives "1970-01-01 23:59:59".
    const sys_seconds at{seconds{time}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

HistoryTableWriter::HistoryTableWriter(std::string path) : m_path(std::move(path)) {
    if (IsWorkbookPath(m_path)) {
        m_workbook = std::make_unique<XlsxTextWriter>(m_path);
        int column = 0;
        for (const char* header : kHistoryTableHeaders) m_workbook->WriteText(0, column++, header);
        return;
    }
    for (const char* header : kHistoryTableHeaders) {
        // Pointer comparison with the first header: only that one is written without a leading
        // comma. The headers hold no CSV special characters, so they go in unquoted.
        if (header != kHistoryTableHeaders[0]) m_csv += ',';
        m_csv += header;
    }
    m_csv += '\n';
}

HistoryTableWriter::~HistoryTableWriter() = default;

void HistoryTableWriter::Add(const HistoryRow& row) {
    const std::string fields[] = {
        Gb18030ToUtf8(row.host),
        row.entry.kind,
        Gb18030ToUtf8(row.entry.value),
        HistoryTimeText(row.entry.firstSeen),
        HistoryTimeText(row.entry.lastSeen),
        SourceText(row.entry),
    };
    // The count is raised before writing, so the first data row lands on workbook row 1 below the
    // header row 0, and rows arrive in ascending order as constant-memory mode needs.
    ++m_rows;
    if (m_workbook) {
        int column = 0;
        for (const std::string& field : fields) m_workbook->WriteText(m_rows, column++, field);
        return;
    }
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) m_csv += ',';
        AppendCsvField(m_csv, fields[i]);
    }
    m_csv += '\n';
}

bool HistoryTableWriter::Close() {
    // The workbook's Close does its own replacement; the CSV path writes the gathered text in one
    // call.
    if (m_workbook) return m_workbook->Close();
    return WriteWholeFile(m_path, m_csv);
}
