#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_types.h"

// A history table as the history export writes it as CSV (see HistoryTableWriter): its
// header line, then one stored value a line. Anything else is refused whole, with the first
// line (counted from 1) that is out of form and why; no row of a refused file is taken.
struct HistoryTableRead {
    std::vector<HistoryRow> rows;  // values in code page 936, as the history keeps them
    std::size_t badLine = 0;       // 0 when the file was taken
    std::string error;             // with badLine
};

inline constexpr std::size_t kMaxHistoryTableBytes = 512u * 1024 * 1024;
inline constexpr std::size_t kMaxHistoryFieldBytes = 4096;

HistoryTableRead ReadHistoryTable(std::string_view csv);

// "YYYY-MM-DD HH:MM:SS" (UTC) as seconds; false for anything else.
bool ReadHistoryTime(std::string_view text, HistoryTime& time);
