// A history table to import: refused with a line inside the file, or every row in form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/history_table_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HistoryTableRead read = ReadHistoryTable(bytes);
    if (read.badLine != 0) {
        if (!read.rows.empty() || read.error.empty() || read.badLine > size + 1) std::abort();
        return 0;
    }
    for (const HistoryRow& row : read.rows) {
        if (row.host.empty() || row.entry.value.empty() ||
            row.entry.lastSeen < row.entry.firstSeen) {
            std::abort();
        }
    }
    return 0;
}
