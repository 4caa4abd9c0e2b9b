#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The cells of a workbook's first sheet (an Office Open XML file, as the program's exports
// write it): row after row, each cell's text as UTF-8. The two parts are read with a bounded
// scan, never a whole inflated part in memory: the sheet streams through in chunks, the
// shared strings (when there are any) are kept. Anything past the bounds below, a damaged
// archive or XML out of form, refuses the file.
inline constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";
inline constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";

// The format's own limits: rows of a sheet, characters of a cell (here in UTF-8 bytes).
inline constexpr std::size_t kMaxSheetRows = 1'048'576;
inline constexpr std::size_t kMaxCellBytes = 4 * 32'767;
// Wider than any table the program writes.
inline constexpr std::size_t kMaxSheetColumns = 64;
inline constexpr std::size_t kMaxSheetCells = 16'000'000;
// Inflated sizes, taken from the archive's directory before anything is inflated.
inline constexpr std::size_t kMaxSheetPartBytes = std::size_t{2} << 30;
inline constexpr std::size_t kMaxSharedStringsBytes = std::size_t{256} << 20;

// Where and why a workbook was refused: a sheet row (from 1), else the part, else the file.
struct SheetFault {
    std::size_t row = 0;
    std::string part;
    std::string error;
};

// Called with each row that holds a cell, in order; `cells` holds the row's cells from
// column A to its last one, those not written empty. A non-empty answer refuses the row.
using SheetRowTaker = std::function<std::string(std::size_t row, std::vector<std::string>& cells)>;

// False with `fault` when the workbook is refused (or the taker refused a row).
bool ReadWorkbookSheet(std::string_view archive, const SheetRowTaker& take, SheetFault& fault);

// The same over the two parts' text, the sheet fed `chunk` bytes at a time (at least 1); an
// empty `sharedStrings` stands for a workbook without that part.
bool ReadSheetParts(std::string_view sharedStrings, std::string_view sheet, std::size_t chunk,
                    const SheetRowTaker& take, SheetFault& fault);
