// The history out as a table and back in: a round trip keeps every value, merging the same
// table twice changes nothing, and a file out of form is refused whole with its line.
#include "history/history_table_reader.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "export/history_table.h"
#include "history/history_store.h"
#include "support/temp_dir.h"

namespace {

std::int64_t OneRun(HistoryStore& store, HistoryTime time, std::vector<HistoryCell> cells) {
    const std::int64_t run = store.BeginRun(time, "baidu ip title");
    for (HistoryCell& cell : cells) cell.time = time;
    store.Record(run, std::move(cells));
    store.EndRun(run, time + 1, RunOutcome::Completed, 1);
    store.WaitIdle();
    return run;
}

// Every stored value, one line each.
std::string Stored(HistoryStore& store) {
    std::string out;
    EXPECT_TRUE(store.EachValue({}, [&out](const HistoryRow& row) {
        out += row.host + "|" + row.entry.kind + "|" + row.entry.value + "|" +
               std::to_string(row.entry.firstSeen) + "|" + std::to_string(row.entry.lastSeen) +
               "|" + row.entry.source + (row.entry.estimate ? "~" : "") + "\n";
        return true;
    }));
    return out;
}

std::string WriteTable(HistoryStore& store, const std::string& path) {
    HistoryTableWriter table(path);
    store.EachValue({}, [&table](const HistoryRow& row) {
        table.Add(row);
        return true;
    });
    EXPECT_TRUE(table.Close());
    return ReadWholeFile(path);
}

TEST(HistoryTable, RoundTripKeepsEveryValueAndASecondMergeChangesNothing) {
    TempDir dir;
    HistoryStore from(dir.File("from.sqlite"));
    // A comma, a quote, a line break and code page 936 text ("\xD6\xD0" is one character).
    OneRun(from, 1773097200,
           {{"a.com", "baidu", "12,000", 0, "engine=www.baidu.com", true},
            {"a.com", "title", "say \"hi\"\r\n\xD6\xD0", 0, "site"},
            {"b.com", "ip", "1.2.3.4", 0},
            // A fail mark with the reason it was stored with.
            {"b.com", "pr", "\xA1\xC1", 0, "failed=blocked"}});
    OneRun(from, 1773183600,
           {{"a.com", "baidu", "9000", 0, "engine=www.baidu.com", true},
            {"a.com", "title", "say \"hi\"\r\n\xD6\xD0", 0, "site"},
            {"b.com", "ip", "1.2.3.4", 0}});
    const std::string table = WriteTable(from, dir.File("h.csv"));
    ASSERT_EQ(table.substr(0, table.find('\n')), "host,figure,value,first_seen,last_seen,source");
    EXPECT_NE(table.find("a.com,baidu,\"12,000\",2026-03-09 23:00:00,2026-03-09 23:00:00,"
                         "engine=www.baidu.com;estimate\n"),
              std::string::npos)
        << table;

    const HistoryTableRead read = ReadHistoryTable(table);
    ASSERT_EQ(read.badLine, 0u) << read.error;
    ASSERT_EQ(read.rows.size(), 5u);
    EXPECT_EQ(read.rows.back().entry.source, "failed=blocked");

    HistoryStore into(dir.File("into.sqlite"));
    EXPECT_EQ(into.Merge(read.rows), 5u);
    EXPECT_EQ(Stored(into), Stored(from));
    EXPECT_EQ(into.Merge(read.rows), 0u);
    EXPECT_EQ(Stored(into), Stored(from));
    EXPECT_EQ(WriteTable(into, dir.File("again.csv")), table);

    // Into the history it came from: nothing is new there.
    EXPECT_EQ(from.Merge(read.rows), 0u);
    EXPECT_EQ(WriteTable(from, dir.File("same.csv")), table);
}

// Merged into a history of its own, an imported value that matches the one in force only
// stretches it; a different one is added beside it; the stored one wins at the same moment.
TEST(HistoryTable, MergeFollowsTheChangeOnlyRule) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    OneRun(store, 1000, {{"a.com", "baidu", "5", 0, "engine=www.baidu.com", true}});
    const auto row = [](std::string value, HistoryTime first, HistoryTime last) {
        return HistoryRow{"a.com", {"baidu", std::move(value), first, last}};
    };
    EXPECT_EQ(store.Merge({row("5", 1000, 1500)}), 1u);  // stretched
    EXPECT_EQ(store.Merge({row("5", 1200, 1400)}), 0u);  // already held then
    EXPECT_EQ(store.Merge({row("6", 1000, 1000)}), 0u);  // the stored one wins
    EXPECT_EQ(store.Merge({row("7", 2000, 2100)}), 1u);  // a later change
    EXPECT_EQ(store.Merge({row("4", 500, 600)}), 1u);    // an earlier one
    EXPECT_EQ(Stored(store),
              "a.com|baidu|4|500|600|\n"
              "a.com|baidu|5|1000|1500|engine=www.baidu.com~\n"
              "a.com|baidu|7|2000|2100|\n");
}

TEST(HistoryTable, RefusesAFileOutOfFormWithItsLine) {
    const std::string header = "host,figure,value,first_seen,last_seen,source\n";
    const std::string good = "a.com,baidu,5,2026-03-09 23:00:00,2026-03-09 23:00:00,\n";
    const struct {
        std::string file;
        std::size_t line;
    } cases[] = {
        {"", 1},
        {"rank,domain\n1,google.com\n", 1},  // a foreign file
        {"\xFF\xFE h\0o\0s\0t\0", 1},
        {header + good + "a.com,baidu,5,2026-03-09 23:00:00\n", 3},
        {header + good + good + "a.com,baidu,5,2026-03-09 23:00:00,2026-03-09 23:00:00,,x\n", 4},
        {header + "a.com,nope,5,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + ",baidu,5,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,\xFF,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,5,2026-02-30 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,5,2026-03-09 24:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,5,2026-03-09T23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,5,2026-03-10 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,baidu,5,2026-03-09 23:00:00,2026-03-09 23:00:00,satellite\n", 2},
        {header + "a.com,baidu,5,2026-03-09 23:00:00,2026-03-09 23:00:00,engine=a b\n", 2},
        // A quoted line break counts: the bad record begins on line 4.
        {header + "a.com,title,\"two\nlines\",2026-03-09 23:00:00,2026-03-09 23:00:00,\n" +
             "a.com,baidu,5,x,y,\n",
         4},
        {header + "a.com,title,\"open,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,title,a\"b,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,title,\"a\"b,2026-03-09 23:00:00,2026-03-09 23:00:00,\n", 2},
        {header + "a.com,title," + std::string(kMaxHistoryFieldBytes + 1, 'x') +
             ",2026-03-09 23:00:00,2026-03-09 23:00:00,\n",
         2},
    };
    for (const auto& c : cases) {
        const HistoryTableRead read = ReadHistoryTable(c.file);
        EXPECT_EQ(read.badLine, c.line) << c.file.substr(0, 200);
        EXPECT_FALSE(read.error.empty());
        EXPECT_TRUE(read.rows.empty());
    }
    // Line ends of any kind, a byte order mark, blank lines and no last line end are taken.
    const HistoryTableRead lenient = ReadHistoryTable(
        "\xEF\xBB\xBF"
        "host,figure,value,first_seen,last_seen,source\r\n\r\n" +
        good.substr(0, good.size() - 1) + "\r" + good.substr(0, good.size() - 1));
    EXPECT_EQ(lenient.badLine, 0u) << lenient.error;
    EXPECT_EQ(lenient.rows.size(), 2u);
}

}  // namespace
