#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/history_table_reader.h"
#include "history/history_types.h"

// A workbook the program wrote, read back as history. The result table's export (a header row
// of the export's captions, one row per host) is one run of figures, every one seen at
// `fileTime`: a cell as a run stores it ("-1" the fail mark, an empty cell nothing). The
// history's own long table (--history-out as a workbook) is read by the CSV table's rules.
// Anything else is refused whole, with the row or the part at fault.
HistoryTableRead ReadHistoryWorkbook(std::string_view archive, HistoryTime fileTime);

// A history file of either kind, told apart by its first bytes: a workbook, dated by the
// file's modification time, or a CSV table. nullopt when it cannot be read or is larger than
// kMaxHistoryTableBytes.
std::optional<HistoryTableRead> ReadHistoryFile(const std::string& path);
