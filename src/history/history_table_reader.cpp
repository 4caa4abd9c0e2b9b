/*
 * Turns a CSV history table into HistoryRows, all or nothing. ReadHistoryTable skips a UTF-8 byte
 * order mark, checks the header record, then reads one record at a time with ReadRecord and turns
 * each into a row with ReadHistoryFields, which converts host and value from UTF-8 to code page
 * 936 and parses both times with ReadHistoryTime. The line counter passes by reference through
 * every ReadRecord call, so line ends inside quoted fields still count. Any fault drops the rows
 * gathered so far and reports the line where the faulty record began.
 */
#include "history/history_table_reader.h"

#include <chrono>

#include "history/failure_source.h"
#include "platform/encoding.h"
#include "protocol/figure_kinds.h"
#include "protocol/figure_origin.h"

namespace {

// A record holds at most this many fields; ReadRecord refuses the extra comma at once, so a long
// line never builds a long field list.
constexpr std::size_t kFields = 6;
// Its length is cut from the end of a source that ReadOrigin reports as an estimate, so the stored
// source keeps the origin alone and the flag goes to entry.estimate.
constexpr std::string_view kEstimateMark = ";estimate";

// The fields of the CSV record at `at`, which moves past it and its line end; false with
// `error` for a record out of form. `line` counts the line ends passed, quoted ones too.
bool ReadRecord(std::string_view csv, std::size_t& at, std::size_t& line,
                std::vector<std::string>& fields, std::string& error) {
    // Starts with one empty field, so a blank line comes back as a single empty field, which
    // ReadHistoryTable skips.
    fields.assign(1, {});
    bool quoted = false;
    // Remembers that the current field was quoted, so a second quote or text after the closing
    // quote is refused, as in "a"b.
    bool wasQuoted = false;
    while (at < csv.size()) {
        const char c = csv[at++];
        std::string& field = fields.back();
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes is one literal quote: "say ""hi""" reads as say
                // "hi".
                if (at < csv.size() && csv[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    quoted = false;
                }
                continue;
            }
            // A line end inside quotes stays in the value but is still counted, so later records
            // report their true line.
            if (c == '\n') ++line;
            field += c;
        } else if (c == '"') {
            // A quote opens a field only at its start: x"y is refused.
            if (!field.empty() || wasQuoted) {
                error = "a quote inside an unquoted field";
                return false;
            }
            quoted = wasQuoted = true;
            continue;
        } else if (c == ',') {
            // With the sixth field already open, one more comma would make a seventh.
            if (fields.size() == kFields) {
                error = "more than " + std::to_string(kFields) + " fields";
                return false;
            }
            fields.emplace_back();
            wasQuoted = false;
            continue;
        } else if (c == '\n') {
            ++line;
            return true;
        } else if (c == '\r') {
            // CR LF counts as one line end, and a lone CR counts as one too.
            if (at < csv.size() && csv[at] == '\n') ++at;
            ++line;
            return true;
        } else {
            if (wasQuoted) {
                error = "text after a quoted field";
                return false;
            }
            field += c;
        }
        // Checked after every character, quoted or not, so no field grows past
        // kMaxHistoryFieldBytes.
        if (fields.back().size() > kMaxHistoryFieldBytes) {
            error = "a field longer than " + std::to_string(kMaxHistoryFieldBytes) + " bytes";
            return false;
        }
    }
    // The input may end without a line end; only a quote still open is an error.
    if (quoted) {
        error = "a quoted field that does not end";
        return false;
    }
    return true;
}

// Exactly `count` characters, each a digit, with no sign; the caller has already checked the
// layout, so the indices stay in range. For example, "0931" gives 931.
bool ReadDigits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string ReadHistoryFields(const std::vector<std::string>& fields, HistoryRow& row) {
    if (fields.size() != kFields) return std::to_string(fields.size()) + " fields, not 6";
    const auto host = Utf8ToGb18030(fields[0]);
    // The row is filled only after host, figure kind and value all pass.
    if (fields[0].empty() || !host) return "no host, or a host that is not UTF-8";
    if (FindFigureKind(fields[1]) == nullptr) return "unknown figure '" + fields[1] + "'";
    const auto value = Utf8ToGb18030(fields[2]);
    if (fields[2].empty() || !value) return "no value, or a value that is not UTF-8";
    row.host = *host;
    row.entry = {};
    row.entry.kind = fields[1];
    row.entry.value = *value;
    if (!ReadHistoryTime(fields[3], row.entry.firstSeen) ||
        !ReadHistoryTime(fields[4], row.entry.lastSeen)) {
        return "a time that is not YYYY-MM-DD HH:MM:SS";
    }
    if (row.entry.lastSeen < row.entry.firstSeen) return "last seen before first seen";
    // A source FailureOfSource recognizes is kept as it stands; any other non-empty source must
    // read as an origin; an empty one leaves source empty and estimate false.
    if (FailureOfSource(fields[5])) {
        row.entry.source = fields[5];
    } else if (!fields[5].empty()) {
        const auto origin = ReadOrigin(fields[5]);
        if (!origin) return "a source out of form";
        row.entry.estimate = origin->estimate;
        std::string_view source = fields[5];
        if (origin->estimate) source.remove_suffix(kEstimateMark.size());
        row.entry.source = source;
    }
    return {};
}

bool ReadHistoryTime(std::string_view text, HistoryTime& time) {
    // Only the fixed layout passes. A February 30 gets past this check and the digit check but
    // fails date.ok().
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
        !ReadDigits(text, 8, 2, day) || !ReadDigits(text, 11, 2, hour) ||
        !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second)) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
    // Days since the epoch times 86400, plus the time of day: one day after the epoch at 00:00:01
    // gives 86401.
    time = std::chrono::sys_seconds{std::chrono::sys_days{date}}.time_since_epoch().count() +
           hour * 3600 + minute * 60 + second;
    return true;
}

HistoryTableRead ReadHistoryTable(std::string_view csv) {
    HistoryTableRead read;
    // Clears the rows, so no row of a refused file is returned.
    const auto refuse = [&read](std::size_t line, std::string error) {
        read.rows.clear();
        read.badLine = line;
        read.error = std::move(error);
        return std::move(read);
    };
    if (csv.size() > kMaxHistoryTableBytes) return refuse(1, "the file is too large");
    // Without this skip, a file saved with a byte order mark would fail the header check.
    if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
    std::size_t at = 0;
    std::size_t line = 1;
    std::vector<std::string> fields;
    std::string error;
    if (!ReadRecord(csv, at, line, fields, error)) return refuse(1, error);
    std::string header;
    // The header's fields are joined with commas before the comparison, so a header whose cells
    // are quoted still matches once the quotes are removed.
    for (const std::string& field : fields) header += (header.empty() ? "" : ",") + field;
    if (header != kHistoryTableHeader)
        return refuse(
            1, "not a history table: the first line is not " + std::string(kHistoryTableHeader));
    while (at < csv.size()) {
        // Taken before reading, because ReadRecord moves `line` past the record's end and any
        // quoted line ends. Errors then point at the record's first line.
        const std::size_t recordLine = line;
        if (!ReadRecord(csv, at, line, fields, error)) return refuse(recordLine, error);
        if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
        HistoryRow row;
        if (std::string why = ReadHistoryFields(fields, row); !why.empty()) {
            return refuse(recordLine, std::move(why));
        }
        read.rows.push_back(std::move(row));
    }
    return read;
}
