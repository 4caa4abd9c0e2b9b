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
    std::size_t badLine = 0;       // the line (a workbook's row) at fault; 0 for none
    std::string badPart;           // a workbook's part at fault when no row is
    std::string error;             // why the file was refused; empty when it was taken
    bool workbook = false;         // read from a workbook: badLine is a sheet row

    bool Refused() const { return !error.empty(); }
};

inline constexpr std::string_view kHistoryTableHeader =
    "host,figure,value,first_seen,last_seen,source";

inline constexpr std::size_t kMaxHistoryTableBytes = 512u * 1024 * 1024;
inline constexpr std::size_t kMaxHistoryFieldBytes = 4096;

HistoryTableRead ReadHistoryTable(std::string_view csv);

// Why a record's fields (host, figure, value, first seen, last seen, source) are not a stored
// value; empty when they are one, then in `row`.
std::string ReadHistoryFields(const std::vector<std::string>& fields, HistoryRow& row);

// "YYYY-MM-DD HH:MM:SS" (UTC) as seconds; false for anything else.
bool ReadHistoryTime(std::string_view text, HistoryTime& time);
