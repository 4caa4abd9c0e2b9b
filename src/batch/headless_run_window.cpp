/*
 * Keeps a query run's window state in memory behind one mutex: captions, result rows, the progress
 * bar's values and the tally of failed figure cells. The run drives it through the RunWindow
 * calls, and the owner reads the outcome afterwards through Rows or TakeRows, Completed, HostsDone
 * and Failures. Every figure cell written is also counted in FailedCells, so DeleteAllRows clears
 * both together.
 */
#include "batch/headless_run_window.h"

#include <utility>

#include "query/query_run.h"

HeadlessRunWindow::HeadlessRunWindow(FigureSet ticks, Text countCaption, Progress progress)
    : m_ticks(ticks), m_progress(std::move(progress)) {
    // The count label is the only caption set before the run; the others read as empty text until
    // they are written.
    m_captions[Control::CountLabel] = std::move(countCaption);
}

Text HeadlessRunWindow::Caption(Control control) {
    std::lock_guard lock(m_mutex);
    const auto found = m_captions.find(control);
    return found == m_captions.end() ? Text() : found->second;
}

void HeadlessRunWindow::SetCaption(Control control, const Text& caption) {
    std::lock_guard lock(m_mutex);
    m_captions[control] = caption;
}

// No lock is taken, because m_ticks is const after construction. A column that holds no figure is
// never ticked.
bool HeadlessRunWindow::IsMetricTicked(int column) {
    const std::optional<Figure> figure = FigureAtColumn(column);
    return figure && m_ticks.Has(*figure);
}

void HeadlessRunWindow::DeleteAllRows() {
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    // The tally restarts with the rows, so its counts cover only the rows now held.
    m_failures = {};
}

int HeadlessRunWindow::AppendRow() {
    std::lock_guard lock(m_mutex);
    m_rows.emplace_back();
    return static_cast<int>(m_rows.size()) - 1;
}

void HeadlessRunWindow::SetCell(int row, int column, const Text& text) {
    WriteCell(row, column, text, std::nullopt);
}

void HeadlessRunWindow::SetFailedCell(int row, int column, const Text& text, FailureReason reason) {
    WriteCell(row, column, text, reason);
}

void HeadlessRunWindow::WriteCell(int row, int column, const Text& text,
                                  std::optional<FailureReason> reason) {
    std::lock_guard lock(m_mutex);
    // Cells outside the existing rows or the result columns are dropped without notice.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size() || column < 0 ||
        column >= kResultColumnCount) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    // Only figure columns feed the failure tally; other columns are only stored.
    if (const std::optional<Figure> figure = FigureAtColumn(column)) {
        m_failures.Count(*figure, text, reason);
    }
}

int HeadlessRunWindow::RowCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

void HeadlessRunWindow::SetProgressMaximum(int maximum) {
    std::lock_guard lock(m_mutex);
    m_progressMaximum = maximum;
}

int HeadlessRunWindow::ProgressPosition() {
    std::lock_guard lock(m_mutex);
    return m_progressPosition;
}

void HeadlessRunWindow::SetProgressPosition(int position) {
    int total = 0;
    bool advanced = false;
    {
        std::lock_guard lock(m_mutex);
        // Only a forward move counts as hosts done. When the run sets the bar back to 0 at its
        // end, HostsDone keeps the last real count.
        advanced = position > m_progressPosition;
        m_progressPosition = position;
        if (advanced) m_hostsDone = position;
        total = m_progressMaximum;
    }
    // The callback runs after the lock is released, so it can call back into this window (Rows,
    // Failures) without blocking on the non-recursive mutex.
    if (advanced && m_progress) m_progress(position, total);
}

std::vector<HeadlessRunWindow::Row> HeadlessRunWindow::Rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}

std::vector<HeadlessRunWindow::Row> HeadlessRunWindow::TakeRows() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_rows, {});
}

bool HeadlessRunWindow::Completed() const {
    std::lock_guard lock(m_mutex);
    const auto found = m_captions.find(Control::StatusLabel);
    // The run is complete only when the status caption equals kDoneStatus by CompareText.
    return found != m_captions.end() && CompareText(found->second, kDoneStatus) == 0;
}

int HeadlessRunWindow::HostsDone() const {
    std::lock_guard lock(m_mutex);
    return m_hostsDone;
}

FailedCells HeadlessRunWindow::Failures() const {
    std::lock_guard lock(m_mutex);
    return m_failures;
}
