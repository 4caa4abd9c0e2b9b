// A workbook to import: its archive, or its two parts fed in pieces. Refused with a reason,
// or rows in order within the bounds; the pieces the parts arrive in change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/workbook_sheet_reader.h"

namespace {

struct Outcome {
    bool read = false;
    std::string rows;
    SheetFault fault;
};

SheetRowTaker Checked(std::string& rows) {
    return
        [&rows, last = std::size_t{0}](std::size_t row, std::vector<std::string>& cells) mutable {
            if (row <= last || row > kMaxSheetRows || cells.empty() ||
                cells.size() > kMaxSheetColumns) {
                std::abort();
            }
            last = row;
            rows += std::to_string(row) + ':';
            for (const std::string& cell : cells) {
                if (cell.size() > kMaxCellBytes) std::abort();
                rows += cell;
                rows += '\x1F';
            }
            rows += '\n';
            return std::string();
        };
}

void Check(const Outcome& outcome) {
    if (!outcome.read && outcome.fault.error.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.starts_with("PK")) {
        Outcome outcome;
        outcome.read = ReadWorkbookSheet(bytes, Checked(outcome.rows), outcome.fault);
        Check(outcome);
        return 0;
    }
    if (bytes.empty()) return 0;
    // The first byte sets the piece size; a zero byte parts the shared strings from the sheet.
    const std::size_t chunk = static_cast<unsigned char>(bytes[0]) % 64 + 1;
    const std::string_view parts = bytes.substr(1);
    const std::size_t split = parts.find('\0');
    const std::string_view shared = split == std::string_view::npos ? "" : parts.substr(0, split);
    const std::string_view sheet =
        split == std::string_view::npos ? parts : parts.substr(split + 1);
    Outcome pieces;
    pieces.read = ReadSheetParts(shared, sheet, chunk, Checked(pieces.rows), pieces.fault);
    Check(pieces);
    Outcome whole;
    whole.read = ReadSheetParts(shared, sheet, parts.size() + 1, Checked(whole.rows), whole.fault);
    if (pieces.read != whole.read || pieces.rows != whole.rows ||
        pieces.fault.row != whole.fault.row || pieces.fault.part != whole.fault.part) {
        std::abort();
    }
    return 0;
}
