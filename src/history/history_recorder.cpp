/*
 * Turns a query run's callbacks into history cells and hands them to the store in batches.
 * RunStarted must come first: until then, and after RunEnded, m_run is 0 and Keep drops every
 * cell. Filled and failed cells are stamped with Now and queued. A batch is passed on when it
 * reaches kBatchCells or its first cell is kBatchAge old, checked only when a new cell arrives.
 * RunEnded passes the last batch on before ending the run, so the store gets it before the run's
 * end.
 */
#include "history/history_recorder.h"

#include <ctime>

#include "history/failure_source.h"
#include "history/history_store.h"

HistoryRecorder::HistoryRecorder(HistoryStore& store, Clock clock)
    : m_store(store), m_clock(std::move(clock)) {}

HistoryTime HistoryRecorder::Now() const {
    return m_clock ? m_clock() : static_cast<HistoryTime>(std::time(nullptr));
}

void HistoryRecorder::RunStarted(const FigureSet& ticked) {
    std::string figures;
    // Kinds of the ticked figures in kFigureKinds order, one space between them; with two ticked
    // kinds a and b this gives "a b".
    for (const FigureKind& figure : kFigureKinds) {
        if (!ticked.Has(figure.figure)) continue;
        if (!figures.empty()) figures += ' ';
        figures += figure.kind;
    }
    m_batch.clear();
    m_run = m_store.BeginRun(Now(), std::move(figures));
}

void HistoryRecorder::CellFilled(const Text& address, const FigureKind& figure, const Text& cell) {
    CellFilledFrom(address, figure, cell, std::nullopt);
}

void HistoryRecorder::CellFilledFrom(const Text& address, const FigureKind& figure,
                                     const Text& cell, const std::optional<FigureOrigin>& origin) {
    HistoryCell stored{address, std::string(figure.kind), cell, Now()};
    if (origin) {
        stored.source = OriginText({origin->kind, origin->detail, false});
        stored.estimate = origin->estimate;
    }
    Keep(std::move(stored));
}

void HistoryRecorder::CellFailed(const Text& address, const FigureKind& figure, const Text& cell,
                                 FailureReason reason) {
    Keep({address, std::string(figure.kind), cell, Now(), FailureSource(reason)});
}

void HistoryRecorder::Keep(HistoryCell cell) {
    if (cell.value.empty() || m_run == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_batch.empty()) m_batchStarted = now;
    m_batch.push_back(std::move(cell));
    if (m_batch.size() >= kBatchCells || now - m_batchStarted >= kBatchAge) HandOver();
}

void HistoryRecorder::HandOver() {
    m_store.Record(m_run, std::move(m_batch));
    // A moved-from vector's state is unspecified, so it is reset before Keep pushes again.
    m_batch = {};
}

void HistoryRecorder::RunEnded(bool stopped, int addresses) {
    if (m_run == 0) return;
    HandOver();
    m_store.EndRun(m_run, Now(), stopped ? RunOutcome::Stopped : RunOutcome::Completed, addresses);
    m_run = 0;
}
