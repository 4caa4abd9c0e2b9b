/*
 * Checks ParseBatchArguments, the batch program's command-line reader, table by table: which
 * figure columns get ticked, which paths, action and quiet flag result, how the pause and the
 * history-export filters are read, and the one-line error text for each kind of bad input. Each
 * case feeds a vector of argument strings and inspects the returned ParsedBatchArguments, whose ok
 * flag decides whether its arguments or its error message are meaningful.
 */
#include "batch/batch_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "results/figure_columns.h"

namespace {

// Copies the bytes of a UTF-8 literal into a std::string, since u8 literals are char8_t in C++20
// and do not convert on their own.
std::string Utf8(std::u8string_view text) {
    return {text.begin(), text.end()};
}

struct Case {
    std::vector<std::string> args;
    bool ok;
    // Result column numbers expected ticked, in kFigureColumns order; only compared when ok is
    // true.
    std::vector<int> ticked;  // when ok
};

TEST(BatchArguments, ReadsFiguresByKindWordOrCaption) {
    // An empty line keeps column 1 ticked, kind words and column captions may be mixed in one
    // list, empty items between commas are skipped but a list naming nothing is an error, and a
    // repeated --figures replaces the earlier one rather than adding to it.
    const Case cases[] = {
        {{}, true, {1}},  // the window's initial tick
        {{"--figures", "ip,title"}, true, {4, 7}},
        {{"--figures=ip,title"}, true, {4, 7}},
        {{"--figures", "ip", "--figures", "title"}, true, {7}},  // the last one counts
        {{"--figures", Utf8(u8"网站IP,网站标题,alexa")}, true, {4, 7, 8}},
        {{"--figures", "title,,ip,"}, true, {4, 7}},
        {{"--figures", "ip,nope"}, false, {}},
        {{"--figures", "IP"}, false, {}},  // kind words are exact
        {{"--figures", ","}, false, {}},
        {{"--figures"}, false, {}},
        {{"--figures="}, false, {}},
        {{"--out"}, false, {}},
        {{"--list", ""}, false, {}},
        {{"--bogus"}, false, {}},
        {{"-x"}, false, {}},
        {{"-qx"}, false, {}},
        {{"-quiet"}, false, {}},  // a single dash takes letters
        {{"r.xlsx"}, false, {}},
        {{"--", "--quiet"}, false, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The joined arguments label each case in the failure output.
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ParsedBatchArguments parsed = ParseBatchArguments(c.args);
        ASSERT_EQ(parsed.ok, c.ok) << parsed.error;
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        std::vector<int> ticked;
        // Ticks are mapped back through the figure table to column numbers so each expectation is
        // a plain list; for example ip and title give 4 and 7.
        for (const FigureColumn& column : kFigureColumns) {
            if (parsed.arguments.ticks.Has(column.figure))
                ticked.push_back(ColumnOf(column.figure));
        }
        EXPECT_EQ(ticked, c.ticked);
    }
}

TEST(BatchArguments, TakesPathsAndActions) {
    // The same settings given as separate values, with '=', in another order, and with -q for
    // --quiet must all parse alike.
    const std::vector<std::string> lines[] = {
        {"--list", "l.txt", "--out", "r.xlsx", "--csv", "r.csv", "--quiet"},
        {"--list=l.txt", "--out=r.xlsx", "--csv=r.csv", "-q"},
        {"-q", "--csv", "r.csv", "--list", "l.txt", "--out=r.xlsx"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.front());
        const auto parsed = ParseBatchArguments(line);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.arguments.action, BatchArguments::Action::kRun);
        EXPECT_EQ(parsed.arguments.listPath, "l.txt");
        EXPECT_EQ(parsed.arguments.workbookPath, "r.xlsx");
        EXPECT_EQ(parsed.arguments.csvPath, "r.csv");
        EXPECT_TRUE(parsed.arguments.quiet);
    }
    // Without --out and --csv no path: the CSV goes to standard output.
    const auto bare = ParseBatchArguments({"--figures", "ip"});
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.arguments.workbookPath, "");
    EXPECT_EQ(bare.arguments.csvPath, "");
    EXPECT_FALSE(bare.arguments.quiet);

    // An error earlier on the line wins over --help, while --help, -h and --version otherwise set
    // the action whatever else was given.
    EXPECT_EQ(ParseBatchArguments({"--bogus", "--help"}).ok, false);
    for (const auto& help : {"--help", "-h"}) {
        EXPECT_EQ(ParseBatchArguments({"--quiet", help}).arguments.action,
                  BatchArguments::Action::kHelp);
    }
    EXPECT_EQ(ParseBatchArguments({"--out", "r.xlsx", "--version"}).arguments.action,
              BatchArguments::Action::kVersion);
}

// The pause after each host: the window's by default, 0 allowed, the last value counts.
TEST(BatchArguments, ReadsThePauseInMilliseconds) {
    using std::chrono::milliseconds;
    // No --pause keeps the window's pause; leading zeros are accepted and the upper end of 60000
    // is still allowed.
    const struct {
        std::vector<std::string> args;
        milliseconds pause;
    } cases[] = {
        {{}, QueryRun::kWindowPause},
        {{"--pause", "0"}, milliseconds(0)},
        {{"--pause=000"}, milliseconds(0)},
        {{"--pause", "1"}, milliseconds(1)},
        {{"--pause", "60000"}, milliseconds(60000)},
        {{"--pause", "7", "--pause=20"}, milliseconds(20)},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseBatchArguments(c.args);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.arguments.pause, c.pause) << testing::PrintToString(c.args);
    }
}

TEST(BatchArguments, SaysWhatIsWrongInOneLine) {
    // Each message names the offending option or value exactly; a pause must be plain decimal
    // digits within 0 to 60000, so a sign, a unit, a leading space or a value past any integer
    // type all get the same range message.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--out"}, "Missing value after '--out'"},
        {{"--csv="}, "--csv needs a value"},
        {{"r.xlsx"}, "unexpected argument 'r.xlsx'"},
        {{"--figures", "ip,nope"}, "unknown figure 'nope'"},
        {{"--pause="}, "--pause needs a value"},
        {{"--pause", "-5"}, "--pause takes 0 to 60000 milliseconds, not '-5'"},
        {{"--pause", "60001"}, "--pause takes 0 to 60000 milliseconds, not '60001'"},
        {{"--pause", "99999999999999999999"},
         "--pause takes 0 to 60000 milliseconds, not '99999999999999999999'"},
        {{"--pause", "5ms"}, "--pause takes 0 to 60000 milliseconds, not '5ms'"},
        {{"--pause", "+5"}, "--pause takes 0 to 60000 milliseconds, not '+5'"},
        {{"--pause", " 5"}, "--pause takes 0 to 60000 milliseconds, not ' 5'"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseBatchArguments(c.args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// --history-out with its filters: dates are whole UTC days, the end day included.
TEST(BatchArguments, ReadsTheHistoryOutFilters) {
    // From and to are UTC seconds: without filters the range runs from 0 to the int64 maximum, a
    // --history-from gives the first second of its day and a --history-to the last, 86399 seconds
    // after that day's start. Dates must be zero-padded, dash-separated and real, with a leap day
    // only in a leap year; from may not fall after to, run options such as --csv, --list or
    // --max-failed cannot join --history-out, and history filters without --history-out are
    // refused.
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::int64_t from, to;
    } cases[] = {
        {{"--history-out", "h.csv"}, true, 0, std::numeric_limits<std::int64_t>::max()},
        {{"--history-out=h.csv", "--history-from", "2026-03-09", "--history-to", "2026-03-09"},
         true,
         1773014400,
         1773014400 + 86399},
        {{"--history-out", "h.csv", "--history-from", "1970-01-01"},
         true,
         0,
         std::numeric_limits<std::int64_t>::max()},
        {{"--history-out", "h.csv", "--history-to", "2024-02-29"}, true, 0, 1709251199},
        {{"--history-out", "h.csv", "--history-to", "2023-02-29"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-from", "2026-3-9"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-from", "2026/03/09"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-from", "2026-13-01"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-from", "+026-03-09"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-from", "2026-03-10", "--history-to", "2026-03-09"},
         false,
         0,
         0},
        {{"--history-out", "h.csv", "--csv", "r.csv"}, false, 0, 0},
        {{"--history-out", "h.csv", "--list", "l.txt"}, false, 0, 0},
        {{"--history-out", "h.csv", "--max-failed", "5"}, false, 0, 0},
        {{"--history-in", "h.csv", "--history-from", "2026-03-09"}, false, 0, 0},
        {{"--history-hosts", "hosts.txt"}, false, 0, 0},
        {{"--history-out"}, false, 0, 0},
        {{"--history-out", "h.csv", "--history-hosts="}, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ParsedBatchArguments parsed = ParseBatchArguments(c.args);
        ASSERT_EQ(parsed.ok, c.ok) << parsed.error;
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        EXPECT_EQ(parsed.arguments.action, BatchArguments::Action::kHistoryOut);
        EXPECT_EQ(parsed.arguments.historyOutPath, "h.csv");
        EXPECT_EQ(parsed.arguments.historyFrom, c.from);
        EXPECT_EQ(parsed.arguments.historyTo, c.to);
    }
    // --history-hosts is taken together with --history-out, and -q still applies to the export.
    const auto hosts =
        ParseBatchArguments({"--history-out", "h.xlsx", "--history-hosts", "hosts.txt", "-q"});
    ASSERT_TRUE(hosts.ok) << hosts.error;
    EXPECT_EQ(hosts.arguments.historyHostsPath, "hosts.txt");
    EXPECT_TRUE(hosts.arguments.quiet);
}

}  // namespace
