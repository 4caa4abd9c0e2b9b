#include "history/history_schema.h"

#include <iterator>
#include <string>

namespace {

constexpr const char* kSteps[] = {
    // 1: hosts, their values keyed to the second, runs.
    R"(
CREATE TABLE IF NOT EXISTS hosts(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS figure_values(
  host INTEGER NOT NULL, figure TEXT NOT NULL, first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY(host, figure, first_seen)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY, started INTEGER NOT NULL, ended INTEGER NOT NULL DEFAULT 0,
  outcome INTEGER NOT NULL DEFAULT 0, hosts INTEGER NOT NULL DEFAULT 0, figures TEXT NOT NULL);
)",
    // 2: values keyed to their run too (0: stored before runs were kept per value), so runs
    // storing in the same second keep all their values.
    R"(
CREATE TABLE figure_values_2(
  host INTEGER NOT NULL, figure TEXT NOT NULL, first_seen INTEGER NOT NULL,
  run INTEGER NOT NULL, last_seen INTEGER NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY(host, figure, first_seen, run)) WITHOUT ROWID;
INSERT INTO figure_values_2(host, figure, first_seen, run, last_seen, value)
  SELECT host, figure, first_seen, 0, last_seen, value FROM figure_values;
DROP TABLE figure_values;
ALTER TABLE figure_values_2 RENAME TO figure_values;
)",
    // 3: where each value came from ('' when unknown) and whether it is an estimate.
    R"(
ALTER TABLE figure_values ADD COLUMN source TEXT NOT NULL DEFAULT '';
ALTER TABLE figure_values ADD COLUMN estimate INTEGER NOT NULL DEFAULT 0;
)",
};
static_assert(std::size(kSteps) == kHistorySchemaVersion);

// user_version, or -1 when it cannot be read.
int Version(const SqliteDb& db, int* code) {
    SqliteStatement read(db, "PRAGMA user_version");
    *code = read.Step();
    if (*code != SQLITE_ROW) return -1;
    *code = SQLITE_OK;
    return static_cast<int>(read.Int(0));
}

}  // namespace

int UpgradeHistorySchema(SqliteDb& db) {
    int code = SQLITE_OK;
    if (const int version = Version(db, &code);
        version >= kHistorySchemaVersion || code != SQLITE_OK) {
        return code;
    }
    if ((code = db.Exec("BEGIN IMMEDIATE")) != SQLITE_OK) return code;
    // Read again under the write lock: another program may have upgraded the file meanwhile.
    int version = Version(db, &code);
    for (; code == SQLITE_OK && version >= 0 && version < kHistorySchemaVersion; ++version) {
        code = db.Exec(kSteps[version]);
        if (code == SQLITE_OK) {
            code = db.Exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
        }
    }
    code = code == SQLITE_OK ? db.Exec("COMMIT") : code;
    if (code != SQLITE_OK) db.Exec("ROLLBACK");
    return code;
}
