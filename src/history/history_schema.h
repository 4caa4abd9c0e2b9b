#pragma once

#include "history/sqlite_db.h"

// The history file's tables as ordered steps: step N takes a file from version N - 1 (its
// user_version) to N; the steps a file needs run in one transaction. The first program versions
// left their files at version 0 with the tables of step 1, which is written to pass over them. A
// new column or table is a new step at the end; a step is never changed once released.
constexpr int kHistorySchemaVersion = 3;

// Brings the file to kHistorySchemaVersion; a file already there (or newer: a later program's)
// is only read. SQLITE_OK or the error code.
int UpgradeHistorySchema(SqliteDb& db);
