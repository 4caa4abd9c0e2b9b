/*
 * Tells SQLite damage codes apart from other errors and moves a damaged database, with its
 * write-ahead log, to an unused timestamped name.
 */
#include "history/history_damage.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool IsDamagedStore(int sqliteCode) {
    // Extended codes keep the primary code in the low byte, so SQLITE_CORRUPT_VTAB (267) & 0xff
    // gives 11, SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string SetDamagedStoreAside(const std::string& path, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = path + ".damaged-" + stamp;
    std::error_code error;
    // After 100 taken names it gives up and returns empty.
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = n == 1 ? stem : stem + "-" + std::to_string(n);
        const auto taken = [&error](const std::string& name) {
            return fs::symlink_status(name, error).type() != fs::file_type::not_found;
        };
        // Anything at either name counts as taken, even a dangling link, so neither the file nor
        // its log can overwrite an earlier copy.
        if (taken(aside) || taken(aside + "-wal")) continue;
        fs::rename(path, aside, error);
        if (error) return {};
        // Once the main file has moved, its new name is returned whatever happens to the log and
        // index.
        if (fs::exists(path + "-wal", error)) fs::rename(path + "-wal", aside + "-wal", error);
        fs::remove(path + "-shm", error);
        return aside;
    }
    return {};
}
