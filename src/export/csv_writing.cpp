/*
 * Builds UTF-8 CSV from export rows. CsvLine converts each Text field from code page 936 with
 * Gb18030ToUtf8, quotes it through AppendCsvField and joins the fields. CsvText puts a header line
 * from ColumnLookAt before the rows, and WriteCsv hands the whole text to WriteWholeFile.
 */
#include "export/csv_writing.h"

#include "common/file_io.h"
#include "platform/encoding.h"
#include "results/figure_columns.h"

namespace {

void AppendField(std::string& line, const Text& text) {
    AppendCsvField(line, Gb18030ToUtf8(text));
}

}  // namespace

std::string CsvLine(const std::array<Text, kResultColumnCount>& fields) {
    std::string line;
    for (std::size_t column = 0; column < fields.size(); ++column) {
        if (column > 0) line += ',';
        AppendField(line, fields[column]);
    }
    return line;
}

void AppendCsvField(std::string& line, const std::string& utf8) {
    // A field with no comma, quote, CR or LF goes in bare; the empty field stays empty.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        line += utf8;
        return;
    }
    line += '"';
    for (const char c : utf8) {
        // Inner quotes are doubled, so a"b becomes "a""b".
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

std::string CsvText(const ExportRows& rows) {
    std::array<Text, kResultColumnCount> headers;
    for (std::size_t column = 0; column < headers.size(); ++column) {
        // Headers are wrapped as Text so they take the same conversion as the cells.
        headers[column] = Text(ColumnLookAt(static_cast<int>(column)).exportHeader);
    }
    std::string file = CsvLine(headers) + '\n';
    for (const auto& row : rows) file += CsvLine(row) + '\n';
    return file;
}

bool WriteCsv(const std::string& path, const ExportRows& rows) {
    return WriteWholeFile(path, CsvText(rows));
}
