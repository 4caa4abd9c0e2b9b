#pragma once

#include <memory>
#include <string>

#include "history/history_types.h"

class XlsxTextWriter;

// The long table a history export writes, one stored value a row: host, figure (its kind
// word), value, first seen, last seen (UTC, "YYYY-MM-DD HH:MM:SS"), source (the origin's wire
// form, empty when unknown). A path ending in ".xlsx" or ".xls" gets a workbook, any other CSV
// (UTF-8, RFC 4180). Either replaces the target only once written whole.
class HistoryTableWriter final {
  public:
    explicit HistoryTableWriter(std::string path);
    ~HistoryTableWriter();
    HistoryTableWriter(const HistoryTableWriter&) = delete;
    HistoryTableWriter& operator=(const HistoryTableWriter&) = delete;

    void Add(const HistoryRow& row);
    // False when the file could not be written; the target is then left as it was.
    bool Close();
    int Rows() const { return m_rows; }

  private:
    std::string m_path;
    std::unique_ptr<XlsxTextWriter> m_workbook;
    std::string m_csv;
    int m_rows = 0;
};

inline constexpr const char* kHistoryTableHeaders[] = {
    "host", "figure", "value", "first_seen", "last_seen", "source",
};

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string HistoryTimeText(HistoryTime time);
