/*
 * Reads a history file back as HistoryRows, either a workbook, recognised by the archive
 * signature, or a CSV table. For a workbook, ReadWorkbookSheet walks the sheet and hands each row
 * to the `take` callback in ReadHistoryWorkbook. Row 1 fixes the layout: the result table's export
 * captions or the long table's header. Export rows become one row per filled figure cell, all
 * dated at the file's time. Long-table rows go through ReadHistoryFields. A fault from the
 * callback or from the sheet reader clears every row and reports the sheet row or the part at
 * fault.
 */
#include "history/history_workbook_reader.h"

#include <array>
#include <chrono>
#include <filesystem>

#include "common/file_io.h"
#include "history/workbook_sheet_reader.h"
#include "platform/encoding.h"
#include "query/lookup.h"
#include "results/figure_columns.h"

namespace {

// Row 1 of the export in UTF-8, as the workbook holds it.
const std::array<std::string, kResultColumnCount>& ExportHeaders() {
    // Built once, on first use, by converting each column's export caption from code page 936 to
    // UTF-8.
    static const std::array<std::string, kResultColumnCount> headers = [] {
        std::array<std::string, kResultColumnCount> utf8;
        for (int column = 0; column < kResultColumnCount; ++column) {
            utf8[static_cast<std::size_t>(column)] =
                Gb18030ToUtf8(Text(ColumnLookAt(column).exportHeader));
        }
        return utf8;
    }();
    return headers;
}

bool IsExportHeader(const std::vector<std::string>& cells) {
    const auto& headers = ExportHeaders();
    // With both ranges given, std::equal also requires equal length: a row with fewer or more
    // cells than kResultColumnCount is not the header.
    return std::equal(cells.begin(), cells.end(), headers.begin(), headers.end());
}

bool IsLongTableHeader(const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& cell : cells) line += (line.empty() ? "" : ",") + cell;
    return line == kHistoryTableHeader;
}

// One host's row of the export: its figures as the run that filled them would store them.
std::string ReadExportRow(std::vector<std::string>& cells, HistoryTime fileTime,
                          std::vector<HistoryRow>& rows) {
    // Extra columns are refused. Shorter rows are padded with empty cells, so missing trailing
    // figures read as empty.
    if (cells.size() > static_cast<std::size_t>(kResultColumnCount)) {
        return "more than " + std::to_string(kResultColumnCount) + " columns";
    }
    cells.resize(kResultColumnCount);
    const auto host = Utf8ToGb18030(cells[0]);
    if (cells[0].empty() || !host || cells[0].size() > kMaxHistoryFieldBytes) {
        return "no host, or a host that is not UTF-8 or longer than " +
               std::to_string(kMaxHistoryFieldBytes) + " bytes";
    }
    // Column 0 is the host; column c holds the kind kFigureKinds[c - 1]. An empty cell stores
    // nothing.
    for (int column = 1; column < kResultColumnCount; ++column) {
        const std::string& cell = cells[static_cast<std::size_t>(column)];
        if (cell.empty()) continue;
        const auto value = Utf8ToGb18030(cell);
        const std::string_view kind = kFigureKinds[static_cast<std::size_t>(column - 1)].kind;
        if (!value) return "a value of " + std::string(kind) + " that is not UTF-8";
        HistoryRow row;
        row.host = *host;
        row.entry.kind = kind;
        row.entry.value = CellText(*value);
        // First and last seen are both the file's time, so each value is one sighting.
        row.entry.firstSeen = row.entry.lastSeen = fileTime;
        rows.push_back(std::move(row));
    }
    return {};
}

HistoryTime FileTime(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    // A file whose time cannot be read dates its values 0.
    if (error) return 0;
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

}  // namespace

HistoryTableRead ReadHistoryWorkbook(std::string_view archive, HistoryTime fileTime) {
    enum class Layout { kUnknown, kExport, kLongTable } layout = Layout::kUnknown;
    HistoryTableRead read;
    read.workbook = true;
    SheetFault fault;
    // Returns empty to go on, or the reason to refuse. Row 1 only decides the layout and is never
    // stored.
    const auto take = [&](std::size_t sheetRow, std::vector<std::string>& cells) -> std::string {
        if (layout == Layout::kUnknown) {
            // The layout is decided only from sheet row 1: a sheet whose first row delivered is a
            // later one is refused.
            if (sheetRow == 1 && IsExportHeader(cells)) {
                layout = Layout::kExport;
            } else if (sheetRow == 1 && IsLongTableHeader(cells)) {
                layout = Layout::kLongTable;
            } else {
                return "not a workbook the program wrote: its first row is neither the result "
                       "table's headers nor " +
                       std::string(kHistoryTableHeader);
            }
            return {};
        }
        if (layout == Layout::kExport) return ReadExportRow(cells, fileTime, read.rows);
        // The sheet leaves an empty source cell out.
        if (cells.size() < 6) cells.resize(6);
        HistoryRow row;
        // ReadHistoryFields wants exactly six fields, so a longer row is refused there.
        std::string why = ReadHistoryFields(cells, row);
        if (why.empty()) read.rows.push_back(std::move(row));
        return why;
    };
    const bool whole = ReadWorkbookSheet(archive, take, fault);
    // The sheet was read whole but no row ever set the layout: the refusal names the sheet part,
    // since no row is at fault.
    if (whole && layout == Layout::kUnknown) {
        fault.part = std::string(kSheetPart);
        fault.error = "the sheet is empty";
    } else if (whole) {
        return read;
    }
    read.rows.clear();
    read.badLine = fault.row;
    // A part is reported only when no row is at fault.
    read.badPart = fault.row == 0 ? fault.part : std::string();
    read.error = fault.error;
    return read;
}

std::optional<HistoryTableRead> ReadHistoryFile(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before reading, so a file over the limit is never loaded.
    if (error || size > kMaxHistoryTableBytes || !IsReadableFile(path)) return std::nullopt;
    const HistoryTime written = FileTime(path);
    const std::string bytes = ReadWholeFile(path);
    // A byte count that differs from the size found earlier means the read fell short or the file
    // changed in between.
    if (bytes.size() != size) return std::nullopt;
    if (bytes.starts_with(std::string_view("PK\x03\x04", 4))) {
        return ReadHistoryWorkbook(bytes, written);
    }
    return ReadHistoryTable(bytes);
}
