// History out of 10 runs x 100,000 hosts (every value changing each run: 1,000,000 stored
// values) to CSV, set against the bare writer writing the same rows from memory: reading the
// history may at most double the time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/history_table.h"
#include "history/history_database.h"

namespace {

constexpr double kTargetRatio = 2.0;
constexpr int kRuns = 10;
constexpr HistoryTime kStart = 1'700'000'000;
constexpr HistoryTime kDay = 86400;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int hosts = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const auto directory = std::filesystem::temp_directory_path() /
                           ("zarkel-bench-history-out-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "history.sqlite").string();

    HistoryDatabase db;
    HistoryOptions options;
    options.cacheKiB = 256 * 1024;
    // Each later step runs only while ok holds, so the first failure skips the rest and ends in
    // the failure report.
    bool ok = db.Open(path, options) == SQLITE_OK && db.Exec("PRAGMA synchronous=OFF") == SQLITE_OK;
    std::vector<HistoryCell> batch;
    for (int run = 0; ok && run < kRuns; ++run) {
        // Runs one day apart: run 3 is stored at kStart + 259200.
        const HistoryTime time = kStart + run * kDay;
        std::int64_t id = 0;
        ok = db.BeginRun(time, "baidu", &id) == SQLITE_OK;
        for (int host = 0; ok && host < hosts; ++host) {
            // The value mixes in the run, so each host's value differs from run to run and every
            // run stores a new one.
            batch.push_back({"www.site" + std::to_string(host) + ".com", "baidu",
                             std::to_string(1000 + host + run), time, "engine=www.baidu.com",
                             true});
            // Records in batches of 20,000; the remainder goes after the loop, e.g. 100,000 hosts
            // give five full batches and no remainder.
            if (batch.size() >= 20'000) {
                ok = db.Record(batch, time, nullptr, id) == SQLITE_OK;
                batch.clear();
            }
        }
        if (ok && !batch.empty()) ok = db.Record(batch, time, nullptr, id) == SQLITE_OK;
        batch.clear();
    }

    // The same rows in memory, for the bare writer.
    std::vector<HistoryRow> rows;
    // This untimed pass copies every row into memory, so the bare writer's time covers only
    // writing.
    ok = ok && db.EachValue({}, [&rows](const HistoryRow& row) {
        rows.push_back(row);
        return true;
    });
    const std::string barePath = (directory / "bare.csv").string();
    const auto bareStart = std::chrono::steady_clock::now();
    {
        HistoryTableWriter bare(barePath);
        for (const HistoryRow& row : rows) bare.Add(row);
        // Closing inside the timed span counts the final flush.
        ok = ok && bare.Close();
    }
    const double bareSeconds = SecondsSince(bareStart);

    const std::string outPath = (directory / "out.csv").string();
    const auto outStart = std::chrono::steady_clock::now();
    {
        HistoryTableWriter out(outPath);
        // Streams straight from the database into the writer, so this time includes reading the
        // history.
        ok = ok && db.EachValue({}, [&out](const HistoryRow& row) {
            out.Add(row);
            return true;
        });
        ok = ok && out.Close();
    }
    const double outSeconds = SecondsSince(outStart);
    db.Close();
    std::filesystem::remove_all(directory);

    std::fprintf(stderr, "%zu values; bare writer %.2f s, history out %.2f s\n", rows.size(),
                 bareSeconds, outSeconds);
    std::printf(
        "history_out_%d_hosts_%d_runs: %.2f s (target: <= %.2f s = %.0f x %.2f s bare "
        "writer)\n",
        hosts, kRuns, outSeconds, kTargetRatio * bareSeconds, kTargetRatio, bareSeconds);
    // Expects one row per host per run: 100,000 x 10 = 1,000,000.
    if (!ok || rows.size() != static_cast<std::size_t>(hosts) * kRuns) {
        std::printf("history_out_written: 0 bool (target: 1)\n");
        return 1;
    }
    // Passes when reading and writing take at most twice the bare writer's time.
    return outSeconds <= kTargetRatio * bareSeconds ? 0 : 1;
}
