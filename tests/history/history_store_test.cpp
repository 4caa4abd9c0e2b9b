/*
 * Tests the history store. HistoryDatabase is the single-connection layer: Record keeps one row
 * per unbroken value, stretches its last sighting on repeats, and reports changes against the
 * value held before the run. HistoryStore puts a writer thread in front of it. BeginRun, Record,
 * EndRun, DeleteHost and Purge are queued and WaitIdle waits for them, while HostHistory, Runs and
 * EachValue read whole batches only. A listener hears of changes, of run endings with any write
 * failure, and of a damaged file moved aside.
 */
#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "history/history_damage.h"
#include "history/history_database.h"
#include "history/history_schema.h"
#include "history/value_change.h"
#include "query/metric_lookup.h"
#include "support/read_only_dir.h"
#include "support/temp_dir.h"

namespace {

// The fail mark as a cell value, for tables that mix it with figures.
const Text kFail(kFailMark);

// Remembers what the store reported, from whatever thread.
class RecordingListener final : public HistoryListener {
  public:
    // Callbacks come on the store's writer thread while the test reads on its own, so every member
    // goes through the mutex and readers get copies.
    void HistoryChanged(std::int64_t, const std::vector<CellChange>& changes) override {
        std::lock_guard lock(m_mutex);
        m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    void HistoryRunFinished(std::int64_t run, HistoryFailure failure) override {
        std::lock_guard lock(m_mutex);
        m_finished.emplace_back(run, failure);
    }
    std::vector<CellChange> Changes() {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    void HistorySetAside(const std::string& damagedCopy) override {
        std::lock_guard lock(m_mutex);
        m_setAside.push_back(damagedCopy);
    }
    std::vector<std::pair<std::int64_t, HistoryFailure>> Finished() {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    std::vector<std::string> SetAside() {
        std::lock_guard lock(m_mutex);
        return m_setAside;
    }

  private:
    std::mutex m_mutex;
    std::vector<CellChange> m_changes;
    std::vector<std::pair<std::int64_t, HistoryFailure>> m_finished;
    std::vector<std::string> m_setAside;
};

// One cell per value, all for the same host and kind, each with its own time.
std::vector<HistoryCell> Cells(const Text& host, const std::string& kind,
                               std::initializer_list<std::pair<Text, HistoryTime>> values) {
    std::vector<HistoryCell> cells;
    for (const auto& [value, time] : values) cells.push_back({host, kind, value, time});
    return cells;
}

// One run at `time` that stores `cells` (all stamped `time` unless they carry their own).
std::int64_t OneRun(HistoryStore& store, HistoryTime time, std::vector<HistoryCell> cells) {
    const std::int64_t run = store.BeginRun(time, "baidu ip");
    for (HistoryCell& cell : cells) {
        // A cell time of 0 means the run's time, so callers can list cells without repeating it.
        if (cell.time == 0) cell.time = time;
    }
    store.Record(run, std::move(cells));
    // The run ends a second later with one host. WaitIdle makes the queued writes readable before
    // returning.
    store.EndRun(run, time + 1, RunOutcome::Completed, 1);
    store.WaitIdle();
    return run;
}

TEST(HistoryDatabase, StoresChangesNotRepeats) {
    struct Case {
        std::vector<Text> values;  // one per run, a day apart
        std::vector<Text> stored;
        HistoryTime lastSeenOfLatest;  // in days after day 0
    };
    // Each case holds one value per run, and a repeat only extends the last sighting. For 5, 5, 6,
    // 6, two rows are stored, and the latest, 6, was last seen on day 3. Values compare byte for
    // byte, so a doubled space or an embedded NUL counts as it is written.
    const std::vector<Case> cases = {
        {{"5"}, {"5"}, 0},
        {{"5", "5", "5"}, {"5"}, 2},
        {{"5", "6", "5"}, {"5", "6", "5"}, 2},
        {{"5", "5", "6", "6"}, {"5", "6"}, 3},
        {{"5", kFail, "5"}, {"5", kFail, "5"}, 2},
        {{"a b", "a  b", "a b"}, {"a b", "a  b", "a b"}, 2},
        {{std::string("x\0y", 3), std::string("x\0y", 3)}, {std::string("x\0y", 3)}, 1},
    };
    constexpr HistoryTime kDay = 86400;
    for (const Case& c : cases) {
        TempDir dir;
        HistoryDatabase db;
        ASSERT_EQ(db.Open(dir.File("h.sqlite")), SQLITE_OK);
        HistoryTime time = 1'700'000'000;
        // Each value is recorded a day after the one before, with the cell's time equal to the
        // call's.
        for (const Text& value : c.values) {
            ASSERT_EQ(db.Record(Cells("a.com", "baidu", {{value, time}}), time), SQLITE_OK);
            time += kDay;
        }
        const auto entries = db.HostHistory("a.com");
        std::vector<Text> stored;
        for (const HistoryEntry& entry : entries) stored.push_back(entry.value);
        EXPECT_EQ(stored, c.stored) << c.values.size() << " values";
        ASSERT_FALSE(entries.empty());
        // The latest row's last sighting is the day of its last repeat.
        EXPECT_EQ(entries.back().lastSeen, 1'700'000'000 + c.lastSeenOfLatest * kDay);
        // No statement is left holding a snapshot that would keep the log from shrinking.
        EXPECT_EQ(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    }
}

TEST(HistoryDatabase, ReportsChangesAgainstTheValueBeforeTheRun) {
    TempDir dir;
    HistoryDatabase db;
    ASSERT_EQ(db.Open(dir.File("h.sqlite")), SQLITE_OK);
    // A first run at 100 sets four a.com figures and a fail mark for b.com.
    ASSERT_EQ(db.Record({{"a.com", "baidu", "12,000", 100},
                         {"a.com", "ip", "1.2.3.4", 100},
                         {"a.com", "pr", "3", 100},
                         {"a.com", "title", "Old", 100},
                         {"b.com", "baidu", kFail, 100}},
                        100),
              SQLITE_OK);
    // At 150, pr becomes the fail mark, which the later comparison passes over.
    ASSERT_EQ(db.Record({{"a.com", "pr", kFail, 150}}, 150), SQLITE_OK);

    std::vector<CellChange> changes;
    // The same host twice in one run: both rows compare with the value before the run.
    ASSERT_EQ(db.Record({{"a.com", "baidu", "9000", 200},
                         {"a.com", "ip", "1.2.3.4", 200},
                         {"a.com", "pr", "4", 200},
                         {"a.com", "title", "New", 200},
                         {"a.com", "title", "Newer", 201},
                         {"b.com", "baidu", "7", 200},
                         {"a.com", "ip", kFail, 200}},
                        200, &changes),
              SQLITE_OK);
    struct Expected {
        std::string kind;
        Text value;
        Text previous;
        ChangeDirection direction;
    };
    // ip is unchanged and its later fail mark is not listed. Nor is b.com's move from the fail
    // mark to 7: moves into or out of the fail mark are not reported.
    const std::vector<Expected> expected = {
        {"baidu", "9000", "12,000", ChangeDirection::Down},
        {"pr", "4", "3", ChangeDirection::Up},  // the fail mark between says nothing
        {"title", "New", "Old", ChangeDirection::Changed},
        {"title", "Newer", "Old", ChangeDirection::Changed},
    };
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].kind, expected[i].kind);
        EXPECT_EQ(changes[i].value, expected[i].value);
        EXPECT_EQ(changes[i].previous, expected[i].previous);
        EXPECT_EQ(changes[i].direction, expected[i].direction);
        // Every previous value here was first stored at 100, pr's 3 included, because the fail
        // mark at 150 is passed over.
        EXPECT_EQ(changes[i].previousSeen, 100);
    }
}

// A file of the first program versions (values keyed to the second, no schema version; the
// kind words stored as blobs, as that program bound them) opens with all its values and runs, is
// upgraded in place, and a new run compares with its values.
TEST(HistoryDatabase, OpensAFileOfTheFirstSchemaAndKeepsItsData) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    {
        // A raw SQLite connection builds the old layout outside the store and closes at the end of
        // the block, before the store opens the file.
        SqliteDb old;
        ASSERT_EQ(old.Open(path), SQLITE_OK);
        ASSERT_EQ(old.Exec(R"(
PRAGMA journal_mode=WAL;
CREATE TABLE hosts(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);
CREATE TABLE figure_values(
  host INTEGER NOT NULL, figure TEXT NOT NULL, first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY(host, figure, first_seen)) WITHOUT ROWID;
CREATE TABLE runs(
  id INTEGER PRIMARY KEY, started INTEGER NOT NULL, ended INTEGER NOT NULL DEFAULT 0,
  outcome INTEGER NOT NULL DEFAULT 0, hosts INTEGER NOT NULL DEFAULT 0, figures TEXT NOT NULL);
INSERT INTO hosts VALUES(1, CAST('a.com' AS BLOB)), (2, CAST('b.com' AS BLOB));
INSERT INTO figure_values VALUES
  (1, X'6261696475', 100, 150, CAST('12,000' AS BLOB)),
  (1, X'6261696475', 200, 300, CAST('13,000' AS BLOB)),
  (1, X'7469746C65', 100, 300, CAST('Old' AS BLOB)),
  (2, X'6970', 100, 100, CAST('1.2.3.4' AS BLOB));
INSERT INTO runs VALUES(1, 100, 110, 1, 2, 'baidu title ip'), (2, 300, 310, 2, 1, 'baidu');
)"),
                  SQLITE_OK);
    }
    // Opening the store upgrades the file, and the run at 400 then records against the old rows.
    HistoryStore store(path);
    RecordingListener listener;
    store.SetListener(&listener);
    // The fifth and sixth fields are the cell's source and whether it is an estimate.
    OneRun(store, 400,
           {{"a.com", "baidu", "9000", 0, "engine=www.baidu.com", true},
            {"b.com", "ip", "1.2.3.4", 0, "dns"}});
    store.SetListener(nullptr);

    struct Expected {
        const char* host;
        std::string kind;
        Text value;
        HistoryTime firstSeen, lastSeen;
    };
    // Entries come by kind, then first sighting. 9000 follows the two old baidu values, and
    // b.com's unchanged ip only stretches its last sighting from 100 to 400.
    const Expected expected[] = {
        {"a.com", "baidu", "12,000", 100, 150}, {"a.com", "baidu", "13,000", 200, 300},
        {"a.com", "baidu", "9000", 400, 400},   {"a.com", "title", "Old", 100, 300},
        {"b.com", "ip", "1.2.3.4", 100, 400},
    };
    std::vector<HistoryEntry> entries = store.HostHistory("a.com");
    for (const HistoryEntry& entry : store.HostHistory("b.com")) entries.push_back(entry);
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
        EXPECT_EQ(entries[i].value, expected[i].value) << i;
        EXPECT_EQ(entries[i].firstSeen, expected[i].firstSeen) << i;
        EXPECT_EQ(entries[i].lastSeen, expected[i].lastSeen) << i;
    }
    // Values from before sources were kept have none; the new one has its own, and a value
    // seen again keeps the source of its first sighting.
    EXPECT_EQ(entries[1].source, "");
    EXPECT_EQ(entries[2].source, "engine=www.baidu.com");
    EXPECT_TRUE(entries[2].estimate);
    EXPECT_EQ(entries[4].source, "");
    EXPECT_FALSE(entries[4].estimate);
    const auto runs = store.Runs();
    ASSERT_EQ(runs.size(), 3u);
    // The old run stored outcome 2, which reads back as Stopped.
    EXPECT_EQ(runs[1].outcome, RunOutcome::Stopped);
    EXPECT_EQ(runs[1].figures, "baidu");
    const auto changes = listener.Changes();
    ASSERT_EQ(changes.size(), 1u);
    // The new baidu value is compared with the latest old one, 13,000, not 12,000, and 9000 is
    // lower.
    EXPECT_EQ(changes[0].previous, "13,000");
    EXPECT_EQ(changes[0].direction, ChangeDirection::Down);

    // Upgraded once, in place: a second open finds the current version and changes nothing.
    SqliteDb check;
    ASSERT_EQ(check.Open(path), SQLITE_OK);
    // user_version holds the schema version that the upgrade wrote.
    SqliteStatement version(check, "PRAGMA user_version");
    ASSERT_EQ(version.Step(), SQLITE_ROW);
    EXPECT_EQ(version.Int(0), kHistorySchemaVersion);
    // The upgraded table has a run column, and the new row names the run that stored it.
    SqliteStatement run(check, "SELECT run FROM figure_values WHERE first_seen = 400");
    ASSERT_EQ(run.Step(), SQLITE_ROW);
    EXPECT_EQ(run.Int(0), runs[2].id);
}

// The values an export takes: by host, figure and first sighting, those of the hosts asked
// for held at some time in the range, each with its source.
TEST(HistoryStore, EachValueTakesTheHostsAndTheRangeAskedFor) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    // Three runs: b.com's baidu 5 repeats at 200, then becomes 7 at 300. a.com's ip changes at 200
    // and repeats at 300.
    OneRun(store, 100,
           {{"b.com", "baidu", "5", 0, "engine=www.baidu.com", true},
            {"a.com", "ip", "1.1.1.1", 0, "dns"}});
    OneRun(store, 200,
           {{"b.com", "baidu", "5", 0, "engine=www.baidu.com", true},
            {"a.com", "ip", "2.2.2.2", 0, "dns"}});
    OneRun(store, 300, {{"b.com", "baidu", "7", 0}, {"a.com", "ip", "2.2.2.2", 0, "dns"}});

    // Writes each row as "host kind value first-last source", with "~" for an estimate, so one
    // string checks both order and content.
    const auto taken = [&store](HistoryFilter filter) {
        std::string out;
        EXPECT_TRUE(store.EachValue(filter, [&out](const HistoryRow& row) {
            out += row.host + " " + row.entry.kind + " " + row.entry.value + " " +
                   std::to_string(row.entry.firstSeen) + "-" + std::to_string(row.entry.lastSeen) +
                   " " + row.entry.source + (row.entry.estimate ? "~" : "") + "; ";
            return true;
        }));
        return out;
    };
    const std::string a1 = "a.com ip 1.1.1.1 100-100 dns; ";
    const std::string a2 = "a.com ip 2.2.2.2 200-300 dns; ";
    const std::string b5 = "b.com baidu 5 100-200 engine=www.baidu.com~; ";
    const std::string b7 = "b.com baidu 7 300-300 ; ";
    // A filter holds the hosts, then the start and end of the range. No hosts means all, and an
    // unknown host matches nothing. A value matches when its first-to-last span meets the range:
    // 150 to 250 takes 200-300 and 100-200, but not 100-100 or 300-300. Rows come by host, figure
    // and first sighting.
    const struct {
        HistoryFilter filter;
        std::string rows;
    } cases[] = {
        {{}, a1 + a2 + b5 + b7},
        {{{"b.com"}}, b5 + b7},
        {{{"b.com", "a.com", "c.com"}}, a1 + a2 + b5 + b7},
        {{{"c.com"}}, ""},
        {{{}, 150, 250}, a2 + b5},  // held within the range, not only begun in it
        {{{}, 300, 300}, a2 + b7},
        {{{}, 301}, ""},
        {{{}, 0, 99}, ""},
        {{{"a.com"}, 0, 100}, a1},
    };
    for (const auto& c : cases) EXPECT_EQ(taken(c.filter), c.rows);

    int seen = 0;
    // The callback returns false on its second row, so EachValue calls it no more.
    store.EachValue({}, [&seen](const HistoryRow&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);  // stops when told
}

TEST(ValueChange, NumbersGoUpOrDownEverythingElseChanges) {
    struct Case {
        Text previous, current;
        ChangeDirection direction;
    };
    // Numbers with thousands commas, a sign or decimals compare by value, and equal text is Same.
    // Equal numbers written differently, as 1,000 and 1000, count as Changed. So do addresses,
    // dates, trailing letters, a trailing dot, the fail mark and a 40-digit run of nines.
    const std::vector<Case> cases = {
        {"12,000", "9000", ChangeDirection::Down},
        {"3", "4", ChangeDirection::Up},
        {"0.5", "1.25", ChangeDirection::Up},
        {"-1", "-2", ChangeDirection::Down},
        {"5", "5", ChangeDirection::Same},
        {"1,000", "1000", ChangeDirection::Changed},
        {"1.2.3.4", "1.2.3.5", ChangeDirection::Changed},
        {"2001-05-03", "2001-05-04", ChangeDirection::Changed},
        {"3", "3x", ChangeDirection::Changed},
        {"1.", "2", ChangeDirection::Changed},
        {"5", kFail, ChangeDirection::Changed},
        {"1", std::string(40, '9'), ChangeDirection::Changed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareFigures(c.previous, c.current), c.direction)
            << c.previous << " -> " << c.current;
    }
}

TEST(HistoryStore, RecordsRunsWithTheirOutcome) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    // Runs come back in the order begun, each with the start, end, outcome, host count and figure
    // list it was given.
    const std::int64_t first = store.BeginRun(1000, "baidupr ip");
    store.Record(first, Cells("a.com", "ip", {{"1.1.1.1", 1001}}));
    store.EndRun(first, 1010, RunOutcome::Completed, 3);
    // A run that recorded no cells is still listed.
    const std::int64_t second = store.BeginRun(2000, "title");
    store.EndRun(second, 2005, RunOutcome::Stopped, 1);
    store.WaitIdle();

    const auto runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].started, 1000);
    EXPECT_EQ(runs[0].ended, 1010);
    EXPECT_EQ(runs[0].outcome, RunOutcome::Completed);
    // The host count is what EndRun was told, 3, though only one cell was recorded.
    EXPECT_EQ(runs[0].hosts, 3);
    EXPECT_EQ(runs[0].figures, "baidupr ip");
    EXPECT_EQ(runs[1].outcome, RunOutcome::Stopped);
    EXPECT_EQ(runs[1].figures, "title");
    ASSERT_EQ(store.HostHistory("a.com").size(), 1u);
}

// The writer stores batch after batch while the GUI thread reads the same host: every read
// sees whole batches, never an error or a half-written one.
TEST(HistoryStore, ReadsWhileTheWriterWrites) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    constexpr int kBatches = 200;
    // The worker queues batches without waiting, so the main thread reads while they are written.
    std::thread worker([&store] {
        const std::int64_t run = store.BeginRun(1, "baidu ip");
        for (int i = 0; i < kBatches; ++i) {
            // Two changes per batch: a reader sees an even count or a torn batch.
            store.Record(run, {{"a.com", "baidu", std::to_string(i), 10 + i},
                               {"a.com", "ip", "10.0.0." + std::to_string(i), 10 + i}});
        }
        store.EndRun(run, 1000, RunOutcome::Completed, 1);
    });
    std::size_t seen = 0;
    // Spins until every batch is visible. The count must stay even and never shrink.
    while (seen < 2 * kBatches) {
        const std::size_t now = store.HostHistory("a.com").size();
        ASSERT_EQ(now % 2, 0u);
        ASSERT_GE(now, seen);
        seen = now;
    }
    // WaitIdle after the join makes sure EndRun is written too before the final count.
    worker.join();
    store.WaitIdle();
    EXPECT_EQ(store.HostHistory("a.com").size(), 2u * kBatches);
}

// A store that cannot be written: the run's writes go on failing quietly, the run is told
// once, and what was stored before is intact.
TEST(HistoryStore, UnwritableStoreTellsOncePerRunAndKeepsOldData) {
    enum class Block { Locked, DiskFull, ReadOnlyFolder };
    for (const Block block : {Block::Locked, Block::DiskFull, Block::ReadOnlyFolder}) {
        TempDir dir;
        const std::string path = dir.File("h.sqlite");
        {
            // The first store writes 5 at 100 and closes, so each block starts from stored data.
            HistoryStore store(path);
            OneRun(store, 100, Cells("a.com", "baidu", {{"5", 0}}));
        }
        HistoryOptions options;
        // A short busy timeout makes the locked case fail quickly instead of waiting.
        options.busyTimeoutMs = 50;
        SqliteDb other;
        std::unique_ptr<ReadOnlyDir> readOnly;
        if (block == Block::Locked) {
            // Another connection's exclusive transaction keeps the store from writing.
            ASSERT_EQ(other.Open(path), SQLITE_OK);
            ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        } else if (block == Block::DiskFull) {
            // Room for the file as it is, not for a page more.
            SqliteDb probe;
            ASSERT_EQ(probe.Open(path), SQLITE_OK);
            SqliteStatement count(probe, "PRAGMA page_count");
            ASSERT_EQ(count.Step(), SQLITE_ROW);
            // A page limit at the current page count makes any growth fail as a full disk.
            options.maxPages = count.Int(0);
        }
        RecordingListener listener;
        {
            if (block == Block::ReadOnlyFolder) {
                // With the file, its log and its index gone, the store has to create them in a
                // folder it cannot write.
                std::filesystem::remove(path + "-wal");
                std::filesystem::remove(path + "-shm");
                std::filesystem::remove(path);
                readOnly = std::make_unique<ReadOnlyDir>(dir.path());
            }
            HistoryStore store(path, options);
            store.SetListener(&listener);
            std::vector<HistoryCell> many;
            // 300 titles of 500 bytes, about 150 KB, which the file as it was cannot hold.
            for (int i = 0; i < 300; ++i) {
                many.push_back(
                    {"host" + std::to_string(i) + ".com", "title", std::string(500, 'x'), 200});
            }
            const std::int64_t run = store.BeginRun(200, "baidu");
            store.Record(run, Cells("a.com", "baidu", {{"6", 200}}));
            store.Record(run, many);
            store.EndRun(run, 201, RunOutcome::Completed, 301);
            store.WaitIdle();
            // However many writes failed, the run is finished once, naming the failure.
            ASSERT_EQ(listener.Finished().size(), 1u) << static_cast<int>(block);
            const HistoryFailure expected = block == Block::Locked     ? HistoryFailure::Locked
                                            : block == Block::DiskFull ? HistoryFailure::DiskFull
                                                                       : HistoryFailure::ReadOnly;
            EXPECT_EQ(listener.Finished()[0].second, expected) << static_cast<int>(block);
            store.SetListener(nullptr);
        }
        // The lock and the read-only folder are released before reopening. The read-only case
        // removed the file and has nothing to check.
        readOnly.reset();
        if (block == Block::Locked) other.Exec("ROLLBACK");
        if (block == Block::ReadOnlyFolder) continue;
        HistoryStore again(path);
        // A small batch may still fit on a full disk; the large one went whole or not at all.
        const auto entries = again.HostHistory("a.com");
        ASSERT_FALSE(entries.empty()) << static_cast<int>(block);
        EXPECT_EQ(entries[0].value, "5");
        EXPECT_EQ(entries[0].firstSeen, 100);
        // The large batch left no row for any of its hosts.
        EXPECT_TRUE(again.HostHistory("host1.com").empty());
    }
}

// Two programs' runs over the same hosts at the same time, each through its own connection,
// with every cell in the same second: every value of both runs is kept.
TEST(HistoryStore, TwoRunsAtOnceKeepEveryValue) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    constexpr int kHosts = 800;
    constexpr int kBatch = 20;
    // Two stores on one file stand for two programs, each with its own connection.
    HistoryStore window(path);
    HistoryStore batch(path);
    // 40 batches of 20 hosts, every cell at second 1000, so both runs write the same host, kind
    // and time with different values.
    const auto runOf = [kHosts](HistoryStore& store, const std::string& name) {
        const std::int64_t run = store.BeginRun(1000, "title");
        for (int first = 0; first < kHosts; first += kBatch) {
            std::vector<HistoryCell> cells;
            for (int i = first; i < first + kBatch; ++i) {
                cells.push_back({"host" + std::to_string(i) + ".com", "title",
                                 name + " title " + std::to_string(i), 1000});
            }
            store.Record(run, std::move(cells));
        }
        store.EndRun(run, 1001, RunOutcome::Completed, kHosts);
        store.WaitIdle();
    };
    std::thread other([&] { runOf(batch, "batch"); });
    runOf(window, "window");
    other.join();

    int kept = 0;
    for (int i = 0; i < kHosts; ++i) {
        const auto entries = window.HostHistory("host" + std::to_string(i) + ".com");
        for (const std::string name : {"window", "batch"}) {
            const Text value = name + " title " + std::to_string(i);
            // Each store's value for each host must be found, 1600 in all.
            kept += std::any_of(entries.begin(), entries.end(),
                                [&](const HistoryEntry& e) { return e.value == value; });
        }
    }
    EXPECT_EQ(kept, 2 * kHosts);
    EXPECT_EQ(window.Runs().size(), 2u);
}

// Damage of each kind to a store that held a value: the file is moved aside as it was, the
// listener is told once, and the next run writes to a new store. A zero-length file is an
// empty database, not damage.
TEST(HistoryStore, DamagedStoreIsSetAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& sound)> damage;
        bool setAside;
    };
    const auto pageSpoiled = [](std::string bytes) {
        // A b-tree page past the schema's: the file opens, its check fails.
        for (std::size_t i = 4096 * 2; i < 4096 * 2 + 64 && i < bytes.size(); ++i)
            bytes[i] = '\xFF';
        return bytes;
    };
    const Case cases[] = {
        {"truncated", [](const std::string& b) { return b.substr(0, b.size() / 2); }, true},
        {"header only", [](const std::string& b) { return b.substr(0, 50); }, true},
        {"random bytes",
         [](const std::string& b) {
             std::string bytes(b.size(), '\0');
             // A fixed seed makes the random damage the same on every run.
             unsigned seed = 7;
             for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
             return bytes;
         },
         true},
        {"not sqlite", [](const std::string&) { return std::string("a.com\r\nb.com\r\n"); }, true},
        {"fails its check", pageSpoiled, true},
        {"zero length", [](const std::string&) { return std::string(); }, false},
    };
    // For each case the store is filled with 200 hosts and closed, the file is damaged, and the
    // store is reopened for a run at 200.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("h.sqlite");
        {
            HistoryStore store(path);
            // Enough hosts for a few pages.
            std::vector<HistoryCell> cells;
            for (int i = 0; i < 200; ++i) {
                cells.push_back({"host" + std::to_string(i) + ".com", "title",
                                 std::string(40, 'a' + i % 26), 0});
            }
            OneRun(store, 100, std::move(cells));
        }
        // The closed store leaves no log, so the file's bytes are the whole database the damage
        // starts from.
        ASSERT_FALSE(std::filesystem::exists(path + "-wal")) << c.name;
        const std::string damaged = c.damage(ReadWholeFile(path));
        ASSERT_TRUE(WriteWholeFile(path, damaged));

        RecordingListener listener;
        {
            HistoryStore store(path);
            store.SetListener(&listener);
            OneRun(store, 200, Cells("a.com", "baidu", {{"6", 0}}));
            store.SetListener(nullptr);
            // The store holds only the new run's value and run, whether the file was moved aside
            // or was zero length.
            EXPECT_EQ(store.HostHistory("a.com").size(), 1u) << c.name;
            EXPECT_EQ(store.Runs().size(), 1u) << c.name;
        }
        ASSERT_EQ(listener.Finished().size(), 1u) << c.name;
        // Moving a damaged file aside is not a run failure, so the run ends with None.
        EXPECT_EQ(listener.Finished()[0].second, HistoryFailure::None) << c.name;
        const auto aside = listener.SetAside();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        if (!c.setAside) {
            EXPECT_TRUE(aside.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(aside.size(), 1u) << c.name;
        const std::string asideName = std::filesystem::path(aside[0]).filename().string();
        // h.sqlite.damaged-YYYYMMDD-HHMMSS
        EXPECT_EQ(asideName.size(), std::string("h.sqlite.damaged-20261213-101500").size());
        EXPECT_EQ(asideName.rfind("h.sqlite.damaged-", 0), 0u) << asideName;
        // The copy holds the damaged bytes unchanged and lies in the store's folder.
        EXPECT_EQ(ReadWholeFile(aside[0]), damaged) << c.name;
        EXPECT_NE(std::find(names.begin(), names.end(), asideName), names.end()) << c.name;
    }
}

// Found before any listener was set (the window's comes after the store opens): told to the
// first one set, and only to it.
TEST(HistoryStore, SetAsideIsToldOnceToTheListenerSetLater) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    ASSERT_TRUE(WriteWholeFile(path, "not a database at all, but long enough to look like one"));
    HistoryStore store(path);
    OneRun(store, 100, Cells("a.com", "baidu", {{"6", 0}}));
    RecordingListener first;
    RecordingListener second;
    store.SetListener(&first);
    // The report was already given to the first listener, so the second gets nothing.
    store.SetListener(&second);
    store.SetListener(nullptr);
    EXPECT_EQ(first.SetAside().size(), 1u);
    EXPECT_TRUE(second.SetAside().empty());
    // The fresh store still took the run.
    EXPECT_EQ(store.HostHistory("a.com").size(), 1u);
}

// A damaged store that cannot be moved (its folder is read-only): each run says so, and the
// file stays as it was.
TEST(HistoryStore, DamagedStoreThatCannotBeMovedIsReportedPerRun) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    // 8192 bytes of one character, which is not a database.
    const std::string garbage(8192, 'x');
    ASSERT_TRUE(WriteWholeFile(path, garbage));
    RecordingListener listener;
    {
        // The read-only folder keeps the file from being renamed and a new store from being made.
        ReadOnlyDir readOnly(dir.path());
        HistoryStore store(path);
        store.SetListener(&listener);
        OneRun(store, 100, Cells("a.com", "baidu", {{"6", 0}}));
        OneRun(store, 200, Cells("a.com", "baidu", {{"7", 0}}));
        store.SetListener(nullptr);
    }
    const auto finished = listener.Finished();
    ASSERT_EQ(finished.size(), 2u);
    // Each of the two runs ends with Damaged.
    for (const auto& [run, failure] : finished) EXPECT_EQ(failure, HistoryFailure::Damaged);
    EXPECT_EQ(HistoryFailureText(HistoryFailure::Damaged), "文件已损坏");
    EXPECT_TRUE(listener.SetAside().empty());
    // The damaged file's bytes are left exactly as they were.
    EXPECT_EQ(ReadWholeFile(path), garbage);
}

TEST(HistoryDamage, ASecondCopyInTheSameSecondNeverReplacesTheFirst) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    // A fixed time gives every copy the same stamp, so the second and third copies need a suffix.
    const std::time_t when = 1'800'000'000;
    std::vector<std::string> asides;
    for (const char* bytes : {"first", "second", "third"}) {
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        ASSERT_TRUE(WriteWholeFile(path + "-wal", std::string(bytes) + " log"));
        ASSERT_TRUE(WriteWholeFile(path + "-shm", "index"));
        // Returns the copy's path and moves the log along as the copy's -wal file. The index is
        // removed, not kept.
        asides.push_back(SetDamagedStoreAside(path, when));
        ASSERT_FALSE(asides.back().empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    }
    // The second and third copies take -2 and -3 after the first name.
    EXPECT_EQ(asides[1], asides[0] + "-2");
    EXPECT_EQ(asides[2], asides[0] + "-3");
    EXPECT_EQ(ReadWholeFile(asides[0]), "first");
    EXPECT_EQ(ReadWholeFile(asides[0] + "-wal"), "first log");
    EXPECT_EQ(ReadWholeFile(asides[2] + "-wal"), "third log");
    // A missing store gives an empty path.
    EXPECT_TRUE(SetDamagedStoreAside(dir.File("missing.sqlite"), when).empty());

    // Only the corrupt and not-a-database codes count as damage. Busy, full, I/O, cannot-open and
    // read-only errors do not.
    EXPECT_TRUE(IsDamagedStore(SQLITE_CORRUPT));
    EXPECT_TRUE(IsDamagedStore(SQLITE_NOTADB));
    for (const int sound :
         {SQLITE_BUSY, SQLITE_FULL, SQLITE_IOERR, SQLITE_CANTOPEN, SQLITE_READONLY}) {
        EXPECT_FALSE(IsDamagedStore(sound)) << sound;
    }
}

// The history is the user's own: the file, its log and its index are 0600 whatever the umask,
// and a file an earlier version made 0644 is narrowed.
TEST(HistoryStore, FilesAreTheOwnersOnly) {
    TempDir dir;
    const std::string path = dir.File("h.sqlite");
    // Under umask 022 a new file would be 0644, so 0600 shows the store sets the mode itself. The
    // old mask is restored at the end.
    const mode_t mask = ::umask(022);
    const auto mode = [](const std::string& file) {
        struct stat info {};
        // A failed stat gives a value outside 0777, which fails the comparison.
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000u;
    };
    {
        HistoryStore store(path);
        OneRun(store, 100, Cells("a.com", "baidu", {{"6", 0}}));
        ASSERT_EQ(store.HostHistory("a.com").size(), 1u);  // the reader's connection too
        for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
            EXPECT_EQ(mode(file), 0600u) << file;
        }
    }
    ::chmod(path.c_str(), 0644);
    {
        HistoryStore store(path);
        // The reopened store narrows the 0644 file back to 0600.
        OneRun(store, 200, Cells("a.com", "baidu", {{"7", 0}}));
        EXPECT_EQ(mode(path), 0600u);
    }
    ::umask(mask);
}

TEST(HistoryStore, DeletesOneHostAndPurgesWhatWasNotSeenSince) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    // At 100, all three hosts get 1. At 500, a.com becomes 2 and b.com repeats 1.
    OneRun(store, 100,
           {{"a.com", "baidu", "1", 0}, {"b.com", "baidu", "1", 0}, {"c.com", "baidu", "1", 0}});
    OneRun(store, 500, {{"a.com", "baidu", "2", 0}, {"b.com", "baidu", "1", 0}});

    // DeleteHost leaves the other hosts' rows alone.
    store.DeleteHost("b.com");
    store.WaitIdle();
    EXPECT_TRUE(store.HostHistory("b.com").empty());
    EXPECT_EQ(store.HostHistory("a.com").size(), 2u);

    // a.com's old value and c.com (last seen at 100) go; a.com's current value stays.
    store.Purge(300);
    // Purge(300) removes the values last seen before 300, and the run at 100 goes with them,
    // leaving the run at 500.
    store.WaitIdle();
    const auto a = store.HostHistory("a.com");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].value, "2");
    EXPECT_TRUE(store.HostHistory("c.com").empty());
    EXPECT_EQ(store.Runs().size(), 1u);

    // A deleted host's next values start a new history.
    OneRun(store, 600, {{"b.com", "baidu", "9", 0}});
    // b.com starts over with only its new value, 9.
    ASSERT_EQ(store.HostHistory("b.com").size(), 1u);
}

}  // namespace
