/*
 * Owns the history file through one writer thread and answers reads on the caller's thread. Writes
 * are posted as tasks that Work runs one at a time, so only that thread touches m_writer and
 * m_runs. Reads use m_reader, which is reopened whenever m_generation shows that the file was
 * replaced. A damaged file is set aside and a new one opened; the failed write is then tried once
 * more and the open runs get new rows. Each run's failure is kept in its RunState and reported
 * when EndRun's task finishes the run.
 */
#include "history/history_store.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "history/history_damage.h"

// Kept by the writer thread from the first task naming a run until EndRun's task erases it; run is
// the number BeginRun handed out.
struct HistoryStore::RunState {
    std::int64_t run = 0;
    std::int64_t id = 0;  // the row in the runs table; 0 when it could not be written
    HistoryTime started = 0;
    std::string figures;
    // Only the first failure is kept: Fail and the Backlog mark set it only while it is None.
    HistoryFailure failure = HistoryFailure::None;
};

HistoryStore::HistoryStore(std::string path, HistoryOptions options)
    : m_path(std::move(path)), m_options(options), m_thread([this] { Work(); }) {}

// Work returns only once the queue is empty, so every task posted before this still runs; those
// after the flag see a zero busy timeout.
HistoryStore::~HistoryStore() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryStore::SetListener(HistoryListener* listener) {
    std::lock_guard lock(m_listenerMutex);
    m_listener = listener;
    if (m_listener == nullptr) return;
    // Set-aside notices raised while no listener was set are delivered here, in order, once.
    for (const std::string& damagedCopy : m_untoldSetAside)
        m_listener->HistorySetAside(damagedCopy);
    m_untoldSetAside.clear();
}

void HistoryStore::TellSetAside(const std::string& damagedCopy) {
    std::lock_guard lock(m_listenerMutex);
    if (m_listener != nullptr) {
        m_listener->HistorySetAside(damagedCopy);
    } else {
        m_untoldSetAside.push_back(damagedCopy);
    }
}

void HistoryStore::Tell(const std::function<void(HistoryListener&)>& call) {
    // The call runs under m_listenerMutex, so SetListener cannot swap or clear the listener during
    // it.
    std::lock_guard lock(m_listenerMutex);
    if (m_listener != nullptr) call(*m_listener);
}

std::vector<HistoryEntry> HistoryStore::HostHistory(const Text& host) {
    if (m_path.empty()) return {};
    // When the writer has replaced a damaged file since the last read, the old connection is
    // closed so the new file is opened.
    if (const unsigned now = m_generation; now != m_readerGeneration) {
        m_reader.Close();
        m_readerGeneration = now;
    }
    // A 200 ms busy wait, no page cap and SQLite's default cache; a failed open gives an empty
    // result and is tried again on the next call.
    if (!m_reader.IsOpen() && m_reader.Open(m_path, {200, 0, 0}) != SQLITE_OK) return {};
    return m_reader.HostHistory(host);
}

bool HistoryStore::EachValue(const HistoryFilter& filter,
                             const std::function<bool(const HistoryRow&)>& take) {
    if (m_path.empty()) return false;
    if (const unsigned now = m_generation; now != m_readerGeneration) {
        m_reader.Close();
        m_readerGeneration = now;
    }
    if (!m_reader.IsOpen() && m_reader.Open(m_path, {200, 0, 0}) != SQLITE_OK) return false;
    return m_reader.EachValue(filter, take);
}

std::vector<RunRecord> HistoryStore::Runs() {
    if (m_path.empty()) return {};
    if (const unsigned now = m_generation; now != m_readerGeneration) {
        m_reader.Close();
        m_readerGeneration = now;
    }
    if (!m_reader.IsOpen() && m_reader.Open(m_path, {200, 0, 0}) != SQLITE_OK) return {};
    return m_reader.Runs();
}

void HistoryStore::Post(Task task, std::size_t cells) {
    {
        std::lock_guard lock(m_mutex);
        // cells counts toward m_queuedCells until the task has run; Record uses the total to
        // refuse batches.
        m_queue.emplace_back(std::move(task), cells);
        m_queuedCells += cells;
    }
    m_changed.notify_all();
}

void HistoryStore::WaitIdle() {
    std::unique_lock lock(m_mutex);
    // Waits until the queue is empty and no task is running, including tasks posted while waiting.
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void HistoryStore::Work() {
    // Opened at once, so the first run finds the file ready; a failure is retried later.
    EnsureWriter();
    std::unique_lock lock(m_mutex);
    m_busy = false;
    m_changed.notify_all();
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // The queue is empty here only when stopping, so the thread ends after the last posted
        // task.
        if (m_queue.empty()) return;
        auto [task, cells] = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        const bool ending = m_stopping;
        lock.unlock();
        // The program is ending: what a lock holds back is not waited for batch after batch.
        if (ending) m_writer.SetBusyTimeout(0);
        // Runs unlocked, so other threads can post and check the backlog while it writes.
        task();
        lock.lock();
        m_queuedCells -= cells;
        m_busy = false;
        m_changed.notify_all();
    }
}

bool HistoryStore::EnsureWriter() {
    if (m_writer.IsOpen()) return true;
    // SQLite would take an empty name for a private temporary file: nothing would be kept.
    if (m_path.empty()) {
        m_openError = SQLITE_CANTOPEN;
        return false;
    }
    m_openError = m_writer.Open(m_path, m_options);
    // The integrity check repeats at each open until one passes; a damaged result closes the
    // connection before ReplaceDamaged.
    if (m_openError == SQLITE_OK && !m_checked) {
        m_openError = m_writer.Check();
        m_checked = m_openError == SQLITE_OK;
        if (IsDamagedStore(m_openError)) m_writer.Close();
    }
    if (IsDamagedStore(m_openError)) return ReplaceDamaged(m_openError);
    return m_writer.IsOpen();
}

bool HistoryStore::ReplaceDamaged(int damage) {
    m_writer.Close();
    // Another program that found the same damage may have set the file aside already: its new
    // file is then used, never set aside in turn.
    int code = m_writer.Open(m_path, m_options);
    if (code == SQLITE_OK) code = m_writer.Check();
    // Only a file still damaged after reopening is moved aside; an empty name means it could not
    // be, so the first damage code is kept and the write fails.
    if (IsDamagedStore(code)) {
        m_writer.Close();
        const std::string damagedCopy = SetDamagedStoreAside(m_path, std::time(nullptr));
        if (damagedCopy.empty()) {
            m_openError = damage;
            return false;
        }
        TellSetAside(damagedCopy);
        code = m_writer.Open(m_path, m_options);
    }
    m_openError = code;
    if (code != SQLITE_OK) {
        m_writer.Close();
        return false;
    }
    m_checked = true;
    // Makes the reader close and reopen on its next call.
    ++m_generation;
    // The open runs' rows were in the old file.
    for (const auto& state : m_runs) {
        // Runs without a row are skipped; the others get a row in the new file, or id 0 when that
        // fails, so EndRun leaves them.
        if (state->id == 0) continue;
        if (m_writer.BeginRun(state->started, state->figures, &state->id) != SQLITE_OK) {
            state->id = 0;
        }
    }
    return true;
}

// Runs write once and, on damage that ReplaceDamaged repairs, a second and last time on the new
// file; write must therefore be safe to repeat.
template <typename Write>
int HistoryStore::Written(Write write) {
    const int code = write();
    if (!IsDamagedStore(code) || !ReplaceDamaged(code)) return code;
    return write();
}

// A run not seen yet gets a fresh state with id 0, so its cells are stored with no run row.
HistoryStore::RunState& HistoryStore::Run(std::int64_t run) {
    const auto found = std::find_if(m_runs.begin(), m_runs.end(),
                                    [run](const auto& state) { return state->run == run; });
    if (found != m_runs.end()) return **found;
    m_runs.push_back(std::make_unique<RunState>());
    m_runs.back()->run = run;
    return *m_runs.back();
}

void HistoryStore::Fail(RunState& run, int code) {
    if (run.failure == HistoryFailure::None) run.failure = FailureOf(code);
    // A code that FailureOf maps to None is kept as Other, so a failed run never reports None.
    if (run.failure == HistoryFailure::None) run.failure = HistoryFailure::Other;
}

void HistoryStore::DeleteHost(const Text& host) {
    Post([this, host] {
        if (EnsureWriter() && Written([&] { return m_writer.DeleteHost(host); }) == SQLITE_OK) {
            Tell([&host](HistoryListener& l) { l.HistoryHostsWritten({host}); });
        }
    });
}

// Blocks until the queue is idle, because the task holds references to these locals. A host is
// listed once for each stretch of consecutive rows that name it. Empty when the file could not be
// opened or the merge failed.
std::optional<std::size_t> HistoryStore::Merge(std::vector<HistoryRow> rows) {
    std::optional<std::size_t> merged;
    std::vector<Text> hosts;
    for (const HistoryRow& row : rows) {
        if (hosts.empty() || hosts.back() != row.host) hosts.push_back(row.host);
    }
    Post([this, &merged, &rows, &hosts] {
        std::size_t changed = 0;
        if (!EnsureWriter() ||
            Written([&] { return m_writer.Merge(rows, &changed); }) != SQLITE_OK) {
            return;
        }
        merged = changed;
        if (changed > 0) Tell([&hosts](HistoryListener& l) { l.HistoryHostsWritten(hosts); });
    });
    WaitIdle();
    return merged;
}

void HistoryStore::Purge(HistoryTime cutoff) {
    Post([this, cutoff] {
        // No listener is told of a purge.
        if (EnsureWriter()) Written([&] { return m_writer.Purge(cutoff); });
    });
}

std::int64_t HistoryStore::BeginRun(HistoryTime started, std::string figures) {
    std::int64_t run = 0;
    {
        std::lock_guard lock(m_mutex);
        // Numbers come from a counter under the lock and are returned at once; the row itself is
        // written later by the task.
        run = ++m_lastRun;
    }
    Tell([run](HistoryListener& l) { l.HistoryRunStarted(run); });
    Post([this, run, started, figures = std::move(figures)] {
        RunState& state = Run(run);
        state.started = started;
        state.figures = figures;
        if (!EnsureWriter()) {
            Fail(state, m_openError);
            return;
        }
        if (const int code =
                Written([&] { return m_writer.BeginRun(started, figures, &state.id); });
            code != SQLITE_OK) {
            // A cleared id makes later batches store their cells with run 0 and makes EndRun skip
            // the row.
            state.id = 0;
            Fail(state, code);
        }
    });
    return run;
}

void HistoryStore::Record(std::int64_t run, std::vector<HistoryCell> cells) {
    if (cells.empty()) return;
    bool backlog = false;
    {
        std::lock_guard lock(m_mutex);
        // A batch that would push the queued cells past kMaxQueuedCells is dropped, and the run is
        // marked Backlog unless it already failed.
        backlog = m_queuedCells + cells.size() > kMaxQueuedCells;
    }
    if (backlog) {
        Post([this, run] {
            RunState& state = Run(run);
            if (state.failure == HistoryFailure::None) state.failure = HistoryFailure::Backlog;
        });
        return;
    }
    const std::size_t count = cells.size();
    Post(
        [this, run, cells = std::move(cells)] {
            RunState& state = Run(run);
            if (!EnsureWriter()) {
                Fail(state, m_openError);
                return;
            }
            std::vector<CellChange> changes;
            const int code = Written([&] {
                // Cleared because Written may call this twice.
                changes.clear();
                return m_writer.Record(cells, state.started, &changes, state.id);
            });
            if (code != SQLITE_OK) {
                Fail(state, code);
                return;
            }
            std::vector<Text> hosts;
            std::set<Text> seen;
            for (const HistoryCell& cell : cells) {
                // Each host once, in the order of its first cell.
                if (seen.insert(cell.host).second) hosts.push_back(cell.host);
            }
            Tell([&](HistoryListener& l) {
                if (!changes.empty()) l.HistoryChanged(run, changes);
                l.HistoryHostsWritten(hosts);
            });
        },
        count);
}

void HistoryStore::EndRun(std::int64_t run, HistoryTime ended, RunOutcome outcome, int hosts) {
    Post([this, run, ended, outcome, hosts] {
        RunState& state = Run(run);
        // With no row or no open writer the file is left alone, but the listener still hears the
        // outcome.
        if (state.id != 0 && m_writer.IsOpen()) {
            if (const int code =
                    Written([&] { return m_writer.EndRun(state.id, ended, outcome, hosts); });
                code != SQLITE_OK) {
                Fail(state, code);
            }
        }
        const HistoryFailure failure = state.failure;
        // Run above has made sure the state exists, so the iterator is valid.
        m_runs.erase(std::find_if(m_runs.begin(), m_runs.end(),
                                  [run](const auto& s) { return s->run == run; }));
        Tell([run, failure](HistoryListener& l) { l.HistoryRunFinished(run, failure); });
    });
}
