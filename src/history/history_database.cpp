/*
 * Keeps figure values over time in SQLite. Each host and figure has rows keyed by first_seen and
 * run: a value seen again only moves last_seen forward, and a different value starts a new row.
 * Open configures the connection and prepares the statements that RecordOne and HostId reuse.
 * Record, Merge, DeleteHost and Purge each run inside one BEGIN IMMEDIATE transaction, roll back
 * on failure and clear the host-id cache, which may hold ids from undone work. The read methods
 * prepare their own statements.
 */
#include "history/history_database.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "common/file_io.h"
#include "history/history_schema.h"
#include "history/value_change.h"
#include "query/metric_lookup.h"

namespace {

// DONE and ROW are normal results of stepping, not errors.
bool Failed(int code) {
    return code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW;
}

}  // namespace

// Prepared once per Open on m_db; they must be finalised before the connection closes, which is
// why the destructor and Close reset them first.
struct HistoryDatabase::Statements {
    explicit Statements(const SqliteDb& db)
        : findHost(db, "SELECT id FROM hosts WHERE name = ?1"),
          addHost(db, "INSERT OR IGNORE INTO hosts(name) VALUES(?1)"),
          latest(db,
                 "SELECT run, first_seen, last_seen, value FROM figure_values WHERE host = ?1 "
                 "AND figure = ?2 ORDER BY first_seen DESC, run DESC LIMIT 1"),
          earlier(db,
                  "SELECT last_seen, value FROM figure_values WHERE host = ?1 AND figure = ?2 "
                  "AND first_seen < ?3 AND value <> ?4 ORDER BY first_seen DESC, run DESC "
                  "LIMIT 1"),
          seen(db,
               // A fail mark seen again takes the latest reason: the next run asks why.
               "UPDATE figure_values SET last_seen = ?5, source = CASE WHEN ?6 THEN ?7 ELSE "
               "source END WHERE host = ?1 AND figure = ?2 AND first_seen = ?3 AND run = ?4"),
          insert(db,
                 "INSERT INTO figure_values(host, figure, first_seen, run, last_seen, value, "
                 "source, estimate) VALUES(?1, ?2, ?3, ?4, ?3, ?5, ?6, ?7) ON CONFLICT(host, "
                 "figure, first_seen, run) DO UPDATE SET value = excluded.value, last_seen = "
                 "excluded.last_seen, source = excluded.source, estimate = excluded.estimate") {}

    // Any statement that failed to prepare makes the set unusable.
    bool Valid() const {
        return findHost.IsValid() && addHost.IsValid() && latest.IsValid() && earlier.IsValid() &&
               seen.IsValid() && insert.IsValid();
    }

    SqliteStatement findHost;
    SqliteStatement addHost;
    SqliteStatement latest;
    SqliteStatement earlier;
    SqliteStatement seen;
    SqliteStatement insert;
};

HistoryDatabase::HistoryDatabase() = default;

HistoryDatabase::~HistoryDatabase() {
    m_statements.reset();
}

// Returns a SQLite code. On failure no statements remain and the connection is closed.
int HistoryDatabase::Open(const std::string& path, const HistoryOptions& options) {
    // The history is the user's own: the file and its log and index are made 0600, which
    // SQLite gives the log and index it creates too.
    KeepFilePrivate(path, true);
    KeepFilePrivate(path + "-wal", false);
    KeepFilePrivate(path + "-shm", false);
    if (const int code = m_db.Open(path); code != SQLITE_OK) return code;
    sqlite3_busy_timeout(m_db.Handle(), options.busyTimeoutMs);
    // WAL lets readers work beside the writer; synchronous=NORMAL syncs less often in that mode.
    int code = m_db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Zero or less keeps SQLite's default.
    if (code == SQLITE_OK && options.maxPages > 0) {
        code = m_db.Exec(("PRAGMA max_page_count=" + std::to_string(options.maxPages)).c_str());
    }
    if (code == SQLITE_OK && options.cacheKiB > 0) {
        // A negative cache_size counts KiB, so 2000 gives "-2000", a cache of about 2000 KiB.
        code = m_db.Exec(("PRAGMA cache_size=-" + std::to_string(options.cacheKiB)).c_str());
    }
    if (code == SQLITE_OK) code = UpgradeHistorySchema(m_db);
    if (code == SQLITE_OK) {
        m_statements = std::make_unique<Statements>(m_db);
        // The insert statement's prepare result is taken as the code; if that succeeded while
        // another statement failed, SQLITE_ERROR still marks the failure.
        if (!m_statements->Valid()) code = m_statements->insert.PrepareResult();
        if (code == SQLITE_OK && !m_statements->Valid()) code = SQLITE_ERROR;
    }
    if (code != SQLITE_OK) {
        // The handle's extended code replaces the code found above.
        code = sqlite3_extended_errcode(m_db.Handle());
        m_statements.reset();
        m_db.Close();
        // A failure can leave SQLITE_OK on the handle; SQLITE_ERROR is returned then, so a failed
        // Open never reports success.
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    }
    return SQLITE_OK;
}

void HistoryDatabase::Close() {
    m_statements.reset();
    m_db.Close();
    m_hostIds.clear();
}

// integrity_check(1) stops at the first problem. A sound file yields the single row "ok"; any
// other text, or no row at all, counts as damage.
int HistoryDatabase::Check() {
    if (!IsOpen()) return SQLITE_CANTOPEN;
    SqliteStatement check(m_db, "PRAGMA integrity_check(1)");
    const int code = check.Step();
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
    return check.Bytes(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

// `id` is written only when the insert succeeded.
int HistoryDatabase::BeginRun(HistoryTime started, const std::string& figures, std::int64_t* id) {
    SqliteStatement insert(m_db, "INSERT INTO runs(started, figures) VALUES(?1, ?2)");
    insert.Bind(1, started);
    insert.Bind(2, figures);
    const int code = insert.Step();
    if (code != SQLITE_DONE) return code;
    *id = sqlite3_last_insert_rowid(m_db.Handle());
    return SQLITE_OK;
}

// The outcome is stored as its enum's integer; Runs maps it back.
int HistoryDatabase::EndRun(std::int64_t id, HistoryTime ended, RunOutcome outcome, int hosts) {
    SqliteStatement update(m_db,
                           "UPDATE runs SET ended = ?2, outcome = ?3, hosts = ?4 WHERE id = ?1");
    update.Bind(1, id);
    update.Bind(2, ended);
    update.Bind(3, static_cast<std::int64_t>(outcome));
    update.Bind(4, static_cast<std::int64_t>(hosts));
    const int code = update.Step();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Cached ids skip both statements, so each host costs two queries at most once per cache lifetime.
int HistoryDatabase::HostId(const Text& host, std::int64_t* id) {
    if (const auto known = m_hostIds.find(host); known != m_hostIds.end()) {
        *id = known->second;
        return SQLITE_OK;
    }
    Statements& s = *m_statements;
    s.addHost.Reset();
    s.addHost.Bind(1, host);
    if (const int code = s.addHost.Step(); code != SQLITE_DONE) return code;
    s.findHost.Reset();
    s.findHost.Bind(1, host);
    const int code = s.findHost.Step();
    // No row right after the insert is reported as SQLITE_ERROR, not as success.
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_ERROR : code;
    *id = s.findHost.Int(0);
    // A statement left on a row holds a read snapshot, which keeps checkpoints from
    // shrinking the log: every statement is reset once read.
    s.findHost.Reset();
    m_hostIds.emplace(host, *id);
    return SQLITE_OK;
}

// Reads the cell's latest row and then extends it or inserts a new row for this run. Unless the
// cell is a fail mark, it then compares the value with the one shown before the run and appends a
// change when they differ.
int HistoryDatabase::RecordOne(const HistoryCell& cell, HistoryTime runStart, std::int64_t run,
                               std::vector<CellChange>* changes) {
    Statements& s = *m_statements;
    std::int64_t host = 0;
    if (const int code = HostId(cell.host, &host); code != SQLITE_OK) return code;

    s.latest.Reset();
    s.latest.Bind(1, host);
    s.latest.Bind(2, cell.kind);
    int code = s.latest.Step();
    if (Failed(code)) {
        s.latest.Reset();
        return code;
    }
    const bool hasLatest = code == SQLITE_ROW;
    const std::int64_t latestRun = hasLatest ? s.latest.Int(0) : 0;
    const HistoryTime latestFirst = hasLatest ? s.latest.Int(1) : 0;
    const HistoryTime latestLast = hasLatest ? s.latest.Int(2) : 0;
    const Text latestValue = hasLatest ? s.latest.Bytes(3) : Text();
    s.latest.Reset();

    // A clock set back must not put a value before the one it follows.
    const HistoryTime time = std::max(cell.time, latestLast);
    if (hasLatest && latestValue == cell.value) {
        // The same value at a time not past last_seen leaves the row untouched.
        if (time > latestLast) {
            s.seen.Reset();
            s.seen.Bind(1, host);
            s.seen.Bind(2, cell.kind);
            s.seen.Bind(3, latestFirst);
            s.seen.Bind(4, latestRun);
            s.seen.Bind(5, time);
            // A repeated value keeps its first source, while a repeated fail mark takes the newest
            // reason.
            s.seen.Bind(6, std::int64_t{cell.value == kFailMark ? 1 : 0});
            s.seen.Bind(7, cell.source);
            code = s.seen.Step();
            if (code != SQLITE_DONE) return code;
        }
    } else {
        s.insert.Reset();
        s.insert.Bind(1, host);
        s.insert.Bind(2, cell.kind);
        s.insert.Bind(3, time);
        s.insert.Bind(4, run);
        s.insert.Bind(5, cell.value);
        s.insert.Bind(6, cell.source);
        s.insert.Bind(7, std::int64_t{cell.estimate ? 1 : 0});
        code = s.insert.Step();
        if (code != SQLITE_DONE) return code;
    }

    // Fail marks report no change, and neither does anything when the caller passes no list.
    if (changes == nullptr || cell.value == kFailMark) return SQLITE_OK;
    // What the table showed for this cell before the run; a fail mark says nothing.
    Text previous;
    HistoryTime previousSeen = 0;
    // A latest row that began before the run start and is no fail mark is what the table showed.
    if (hasLatest && latestFirst < runStart && latestValue != kFailMark) {
        previous = latestValue;
        previousSeen = latestLast;
    } else if (hasLatest) {
        s.earlier.Reset();
        s.earlier.Bind(1, host);
        s.earlier.Bind(2, cell.kind);
        s.earlier.Bind(3, runStart);
        s.earlier.Bind(4, kFailMark);
        code = s.earlier.Step();
        // No real value before the run means a first value: no change.
        if (code != SQLITE_ROW) {
            s.earlier.Reset();
            return Failed(code) ? code : SQLITE_OK;
        }
        previousSeen = s.earlier.Int(0);
        previous = s.earlier.Bytes(1);
        s.earlier.Reset();
    } else {
        return SQLITE_OK;
    }
    // CompareFigures decides the direction; Same adds nothing.
    const ChangeDirection direction = CompareFigures(previous, cell.value);
    if (direction == ChangeDirection::Same) return SQLITE_OK;
    changes->push_back({cell.host, cell.kind, cell.value, previous, previousSeen, direction});
    return SQLITE_OK;
}

// Changes appended here are cut back on rollback, so the caller sees only committed ones.
int HistoryDatabase::Record(const std::vector<HistoryCell>& cells, HistoryTime runStart,
                            std::vector<CellChange>* changes, std::int64_t run) {
    if (!IsOpen()) return SQLITE_CANTOPEN;
    // IMMEDIATE takes the write lock at the start, so a busy database fails here before any cell
    // is touched.
    if (const int code = m_db.Exec("BEGIN IMMEDIATE"); code != SQLITE_OK) return code;
    const std::size_t changesBefore = changes != nullptr ? changes->size() : 0;
    int code = SQLITE_OK;
    for (const HistoryCell& cell : cells) {
        code = RecordOne(cell, runStart, run, changes);
        if (code != SQLITE_OK) break;
    }
    if (code == SQLITE_OK) code = m_db.Exec("COMMIT");
    if (code != SQLITE_OK) {
        m_db.Exec("ROLLBACK");
        // Ids handed out in the rolled-back transaction are gone again.
        m_hostIds.clear();
        if (changes != nullptr) changes->resize(changesBefore);
    }
    return code;
}

// Brings rows from another history in as run 0. Each row is checked against the row in force at
// its first_seen, the newest one starting at or before it. `changed` counts stretched and inserted
// rows, and is 0 after any failure.
int HistoryDatabase::Merge(const std::vector<HistoryRow>& rows, std::size_t* changed) {
    *changed = 0;
    if (!IsOpen()) return SQLITE_CANTOPEN;
    SqliteStatement inForce(m_db,
                            "SELECT first_seen, run, last_seen, value FROM figure_values WHERE "
                            "host = ?1 AND figure = ?2 AND first_seen <= ?3 ORDER BY first_seen "
                            "DESC, run DESC LIMIT 1");
    SqliteStatement stretch(m_db,
                            "UPDATE figure_values SET last_seen = ?5 WHERE host = ?1 AND figure "
                            "= ?2 AND first_seen = ?3 AND run = ?4");
    SqliteStatement add(m_db,
                        "INSERT INTO figure_values(host, figure, first_seen, run, last_seen, "
                        "value, source, estimate) VALUES(?1, ?2, ?3, 0, ?4, ?5, ?6, ?7) ON "
                        "CONFLICT DO NOTHING");
    if (!inForce.IsValid() || !stretch.IsValid() || !add.IsValid()) return SQLITE_ERROR;
    if (const int code = m_db.Exec("BEGIN IMMEDIATE"); code != SQLITE_OK) return code;
    int code = SQLITE_OK;
    for (const HistoryRow& row : rows) {
        std::int64_t host = 0;
        if ((code = HostId(row.host, &host)) != SQLITE_OK) break;
        const HistoryEntry& entry = row.entry;
        inForce.Reset();
        inForce.Bind(1, host);
        inForce.Bind(2, entry.kind);
        inForce.Bind(3, entry.firstSeen);
        code = inForce.Step();
        if (Failed(code)) break;
        // A row in force that starts at that moment with another value wins: file 5 from 100 and
        // incoming 6 from 100 keeps 5.
        if (code == SQLITE_ROW && inForce.Int(0) == entry.firstSeen &&
            inForce.Bytes(3) != entry.value) {
            code = SQLITE_OK;  // the file already holds a value of that moment: it stays
            continue;
        }
        // The same value already holds: stretch it rather than add a row. In force 5 from 100 to
        // 200 and incoming 5 from 150 to 300 gives 5 from 100 to 300.
        if (code == SQLITE_ROW && inForce.Bytes(3) == entry.value) {
            code = SQLITE_OK;
            // An incoming last_seen no later than the stored one changes nothing and is not
            // counted.
            if (inForce.Int(2) >= entry.lastSeen) continue;
            stretch.Reset();
            stretch.Bind(1, host);
            stretch.Bind(2, entry.kind);
            stretch.Bind(3, inForce.Int(0));
            stretch.Bind(4, inForce.Int(1));
            stretch.Bind(5, entry.lastSeen);
            if ((code = stretch.Step()) != SQLITE_DONE) break;
        } else {
            add.Reset();
            add.Bind(1, host);
            add.Bind(2, entry.kind);
            add.Bind(3, entry.firstSeen);
            add.Bind(4, entry.lastSeen);
            add.Bind(5, entry.value);
            add.Bind(6, entry.source);
            add.Bind(7, std::int64_t{entry.estimate ? 1 : 0});
            if ((code = add.Step()) != SQLITE_DONE) break;
            // No row changed means a row with that host, figure, first_seen and run 0 already
            // existed; not counted.
            if (sqlite3_changes(m_db.Handle()) == 0) {
                code = SQLITE_OK;
                continue;
            }
        }
        code = SQLITE_OK;
        ++*changed;
    }
    // Releases the last read row before the transaction ends.
    inForce.Reset();
    if (code == SQLITE_OK) code = m_db.Exec("COMMIT");
    if (code != SQLITE_OK) {
        m_db.Exec("ROLLBACK");
        m_hostIds.clear();
        *changed = 0;
    }
    return code;
}

// An unknown host gives an empty list. Entries are ordered by figure, then time; any step result
// other than a row ends the list.
std::vector<HistoryEntry> HistoryDatabase::HostHistory(const Text& host) {
    std::vector<HistoryEntry> entries;
    SqliteStatement select(m_db,
                           "SELECT figure, first_seen, last_seen, value, source, estimate FROM "
                           "figure_values WHERE host = (SELECT id FROM hosts WHERE name = ?1) "
                           "ORDER BY figure, first_seen, run");
    select.Bind(1, host);
    while (select.Step() == SQLITE_ROW) {
        // Columns are read out of query order to match the entry's fields: figure, value,
        // first_seen, last_seen, source, estimate.
        entries.push_back({select.Bytes(0), select.Bytes(3), select.Int(1), select.Int(2),
                           select.Bytes(4), select.Int(5) != 0});
    }
    return entries;
}

// Visits rows whose span overlaps the filter: last_seen at or after `from` and first_seen at or
// before `to`, so a row from 100 to 200 falls in a filter from 150 to 300. Rows come sorted by
// host name, figure and time.
bool HistoryDatabase::EachValue(const HistoryFilter& filter,
                                const std::function<bool(const HistoryRow&)>& take) {
    if (!IsOpen()) return false;
    SqliteStatement select(
        m_db,
        "SELECT h.name, v.figure, v.value, v.first_seen, v.last_seen, v.source, v.estimate FROM "
        "figure_values v JOIN hosts h ON h.id = v.host WHERE v.last_seen >= ?1 AND v.first_seen "
        "<= ?2 ORDER BY h.name, v.figure, v.first_seen, v.run");
    if (!select.IsValid()) return false;
    select.Bind(1, filter.from);
    select.Bind(2, filter.to);
    const std::unordered_set<Text> hosts(filter.hosts.begin(), filter.hosts.end());
    HistoryRow row;
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        row.host = select.Bytes(0);
        // The host filter is applied to each fetched row; an empty list takes every host.
        if (!hosts.empty() && !hosts.contains(row.host)) continue;
        row.entry = {select.Bytes(1), select.Bytes(2), select.Int(3),
                     select.Int(4),   select.Bytes(5), select.Int(6) != 0};
        // `take` returning false stops early and still counts as success.
        if (!take(row)) return true;
    }
    // True only when stepping reached the end; a step error gives false.
    return code == SQLITE_DONE;
}

std::vector<RunRecord> HistoryDatabase::Runs() {
    std::vector<RunRecord> runs;
    SqliteStatement select(
        m_db, "SELECT id, started, ended, outcome, hosts, figures FROM runs ORDER BY id");
    while (select.Step() == SQLITE_ROW) {
        RunRecord run;
        run.id = select.Int(0);
        run.started = select.Int(1);
        run.ended = select.Int(2);
        const std::int64_t outcome = select.Int(3);
        // Stored 1 and 2 map to Completed and Stopped; any other number reads as Unfinished.
        run.outcome = outcome == 1   ? RunOutcome::Completed
                      : outcome == 2 ? RunOutcome::Stopped
                                     : RunOutcome::Unfinished;
        run.hosts = static_cast<int>(select.Int(4));
        run.figures = select.Bytes(5);
        runs.push_back(std::move(run));
    }
    return runs;
}

int HistoryDatabase::DeleteHost(const Text& host) {
    if (!IsOpen()) return SQLITE_CANTOPEN;
    if (const int code = m_db.Exec("BEGIN IMMEDIATE"); code != SQLITE_OK) return code;
    // Values go before the host row. An unknown host deletes nothing and still commits.
    SqliteStatement values(m_db,
                           "DELETE FROM figure_values WHERE host = (SELECT id FROM hosts WHERE "
                           "name = ?1)");
    values.Bind(1, host);
    int code = values.Step();
    if (code == SQLITE_DONE) {
        SqliteStatement row(m_db, "DELETE FROM hosts WHERE name = ?1");
        row.Bind(1, host);
        code = row.Step();
    }
    code = code == SQLITE_DONE ? m_db.Exec("COMMIT") : code;
    if (code != SQLITE_OK) m_db.Exec("ROLLBACK");
    // The deleted host's id may be cached, so the cache is cleared whatever the outcome.
    m_hostIds.clear();
    return code;
}

// Drops values last seen before the cutoff, runs started before it, and then hosts left with no
// values, all in one transaction.
int HistoryDatabase::Purge(HistoryTime cutoff) {
    if (!IsOpen()) return SQLITE_CANTOPEN;
    if (const int code = m_db.Exec("BEGIN IMMEDIATE"); code != SQLITE_OK) return code;
    SqliteStatement values(m_db, "DELETE FROM figure_values WHERE last_seen < ?1");
    values.Bind(1, cutoff);
    int code = values.Step();
    if (code == SQLITE_DONE) {
        SqliteStatement runs(m_db, "DELETE FROM runs WHERE started < ?1");
        runs.Bind(1, cutoff);
        code = runs.Step();
    }
    if (code == SQLITE_DONE) {
        code = m_db.Exec(
            "DELETE FROM hosts WHERE NOT EXISTS (SELECT 1 FROM figure_values WHERE host = "
            "hosts.id)");
        // Exec reports SQLITE_OK, which is turned into DONE so one commit test serves all three
        // steps.
        code = code == SQLITE_OK ? SQLITE_DONE : code;
    }
    code = code == SQLITE_DONE ? m_db.Exec("COMMIT") : code;
    if (code != SQLITE_OK) m_db.Exec("ROLLBACK");
    m_hostIds.clear();
    return code;
}

HistoryFailure FailureOf(int sqliteCode) {
    // Only the primary code in the low byte decides the category, as in IsDamagedStore.
    switch (sqliteCode & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return HistoryFailure::None;
        case SQLITE_FULL:
            return HistoryFailure::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return HistoryFailure::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return HistoryFailure::Locked;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return HistoryFailure::Damaged;
        default:
            return HistoryFailure::Other;
    }
}

// One fixed message for each failure; FailureOf never yields Backlog, and Other falls through to
// the generic message.
Text HistoryFailureText(HistoryFailure failure) {
    switch (failure) {
        case HistoryFailure::None:
            return {};
        case HistoryFailure::DiskFull:
            return "磁盘已满";
        case HistoryFailure::ReadOnly:
            return "文件夹不可写";
        case HistoryFailure::Locked:
            return "文件被占用";
        case HistoryFailure::Backlog:
            return "写入太慢";
        case HistoryFailure::Damaged:
            return "文件已损坏";
        case HistoryFailure::Other:
            break;
    }
    return "写入失败";
}
