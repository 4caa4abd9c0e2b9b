#pragma once

#include <ctime>
#include <string>

// Whether a SQLite result says the file is no sound database: not one at all, or damaged.
// Locks, full disks and I/O errors say nothing about the file and are not damage.
bool IsDamagedStore(int sqliteCode);

// Moves the damaged store at `path` aside as "<path>.damaged-YYYYMMDD-HHMMSS" (the local time
// of `when`; "-2", "-3" ... after it while that name is taken, so an earlier copy is never
// replaced), its write-ahead log with it; its shared-memory index is removed. The new name,
// or empty when the file could not be moved.
std::string SetDamagedStoreAside(const std::string& path, std::time_t when);
