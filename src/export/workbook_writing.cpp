/*
 * Turns the result model into ExportRows and writes them as a one-sheet text workbook: row 0 holds
 * each column's exportHeader, and model row r goes to workbook row r+1. Every cell passes through
 * WriteCell, which hands ASCII bytes over unchanged and converts any other text from code page 936
 * first, so XlsxTextWriter gets UTF-8.
 */
#include "export/workbook_writing.h"

#include <algorithm>

#include "export/xlsx_text_writer.h"
#include "platform/encoding.h"
#include "results/figure_columns.h"

namespace {

bool IsAscii(const Text& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most cells are ASCII, the same bytes in UTF-8: convert only the others. Bad bytes become
// U+FFFD, since the writer would otherwise produce a file no reader opens.
void WriteCell(XlsxTextWriter& writer, int row, int column, const Text& text) {
    if (IsAscii(text)) {
        writer.WriteText(row, column, text);
    } else {
        writer.WriteText(row, column, Gb18030ToUtf8(text));
    }
}

}  // namespace

ExportRows TakeExportRows(const ResultModel& model) {
    // One row per model row and kResultColumnCount cells each, all read with GetCell before
    // anything is written.
    ExportRows rows(static_cast<std::size_t>(model.RowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < kResultColumnCount; ++column) {
            rows[row][column] = model.GetCell(static_cast<int>(row), static_cast<int>(column));
        }
    }
    return rows;
}

bool WriteWorkbook(const std::string& path, const ExportRows& rows) {
    XlsxTextWriter writer(path);
    for (int column = 0; column < kResultColumnCount; ++column) {
        // Headers go through WriteCell too, so a non-ASCII header is converted like any cell.
        WriteCell(writer, 0, column, Text(ColumnLookAt(column).exportHeader));
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < kResultColumnCount; ++column) {
            WriteCell(writer, static_cast<int>(row) + 1, column,
                      rows[row][static_cast<std::size_t>(column)]);
        }
    }
    // A cell the writer failed to take shows only here, since Close returns false after any failed
    // write.
    return writer.Close();
}
