#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

#include <string>
#include <vector>

#include "protocol/figure_set.h"
#include "query/query_run.h"

// What zarkel-batch was asked to do, from its command line.
struct BatchArguments {
    enum class Action { kRun, kHelp, kVersion, kHistoryOut, kHistoryIn };
    Action action = Action::kRun;
    std::string listPath;      // empty: the program's url.txt
    FigureSet ticks;           // the figures to look up
    std::string workbookPath;  // empty: no workbook
    std::string csvPath;       // empty: no CSV file; both empty: CSV to standard output
    std::string alertsPath;    // a rules file: alerts are evaluated and sent after the run
    bool quiet = false;
    // More than this share of the looked-up cells empty or "×" ends the run with status 3.
    int maxFailedPercent = 10;
    std::chrono::milliseconds pause = QueryRun::kWindowPause;  // after every host
    // --history-out: the history as a long table, of the hosts of a list (empty: every host)
    // and values held at some time in [from, to] (UTC seconds).
    std::string historyOutPath;
    std::string historyHostsPath;
    std::int64_t historyFrom = 0;
    std::int64_t historyTo = std::numeric_limits<std::int64_t>::max();
    // --history-in: a history table (as --history-out writes it as CSV) merged into the history.
    std::string historyInPath;
};

// The longest --pause, in milliseconds.
inline constexpr long kLongestBatchPauseMs = 60'000;

struct ParsedBatchArguments {
    bool ok = false;
    BatchArguments arguments;
    std::string error;  // one line, when not ok
};

// `args` without the program name. Figures are named by their kind words ("ip,title") or by
// the captions of the window's check boxes in UTF-8 ("网站IP,网站标题"), comma-separated;
// without --figures the window's initial tick.
ParsedBatchArguments ParseBatchArguments(const std::vector<std::string>& args);

// The --help text, UTF-8.
std::string BatchUsage();
