#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/text.h"

// Seconds since the epoch (UTC).
using HistoryTime = std::int64_t;

// One cell a run filled: the host as the table shows it, the figure's kind word and the
// exact text shown.
struct HistoryCell {
    Text host;
    std::string kind;
    Text value;
    HistoryTime time = 0;
    std::string source = {};  // where the value came from: an origin's wire form, or empty
    bool estimate = false;
};

// One stored value of a host's figure: held from its first to its last sighting.
struct HistoryEntry {
    std::string kind;
    Text value;
    HistoryTime firstSeen = 0;
    HistoryTime lastSeen = 0;
    std::string source = {};  // as HistoryCell's
    bool estimate = false;
};

// Which stored values a history export takes: those of these hosts (all when empty) held at
// some time in [from, to].
struct HistoryFilter {
    std::vector<Text> hosts;
    HistoryTime from = 0;
    HistoryTime to = std::numeric_limits<HistoryTime>::max();
};

// One stored value with its host, as a history export writes it.
struct HistoryRow {
    Text host;
    HistoryEntry entry;
};

enum class RunOutcome { Unfinished = 0, Completed = 1, Stopped = 2 };

struct RunRecord {
    std::int64_t id = 0;
    HistoryTime started = 0;
    HistoryTime ended = 0;  // 0 while unfinished
    RunOutcome outcome = RunOutcome::Unfinished;
    int hosts = 0;
    std::string figures;  // the ticked kinds, blank-separated, in figure order
};

enum class ChangeDirection { Same, Up, Down, Changed };

// A cell whose value differs from the latest one stored before its run began.
struct CellChange {
    Text host;
    std::string kind;
    Text value;
    Text previous;
    HistoryTime previousSeen = 0;  // the last time the previous value was seen
    ChangeDirection direction = ChangeDirection::Changed;
};

// Why the store could not be written; None when all went well.
enum class HistoryFailure { None, DiskFull, ReadOnly, Locked, Backlog, Damaged, Other };
