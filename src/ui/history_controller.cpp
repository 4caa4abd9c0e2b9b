/*
 * Links the history store to the main window. It listens to the store, whose callbacks may come
 * from another thread, and queues each one to this object's thread with copies of its arguments.
 * Change notes and failure notices are used only while their run matches m_currentRun, which the
 * queued run start sets, so news of an older run never lands on a newer table or status line. It
 * keeps at most one trend window per host, opened from a double-clicked row, and reloads those
 * whose hosts were just written.
 */
#include "ui/history_controller.h"

#include <QLabel>
#include <QScreen>

#include "common/message_box.h"
#include "history/value_change.h"
#include "platform/encoding.h"
#include "platform/qt_text.h"
#include "results/figure_columns.h"
#include "results/result_model.h"
#include "ui/main_window.h"
#include "ui/result_list.h"
#include "ui/trend_window.h"

namespace {

// The tint of a change of the figure's number: Up is better, which for a rank is smaller.
CellTint ToCellTint(ChangeDirection direction, const FigureColumn& figure) {
    // For a rank, lower is better. Rank 5 to 3 is direction Down, which gives the worse value
    // here, Up, as the tint; rank 3 to 5 gives Down.
    const CellTint better = figure.lowerIsBetter ? CellTint::Down : CellTint::Up;
    const CellTint worse = figure.lowerIsBetter ? CellTint::Up : CellTint::Down;
    switch (direction) {
        case ChangeDirection::Up:
            return better;
        case ChangeDirection::Down:
            return worse;
        default:
            // Any direction other than Up or Down gets the neutral Changed tint.
            return CellTint::Changed;
    }
}

}  // namespace

HistoryController::HistoryController(MainWindow& window, HistoryStore& store,
                                     MessageBoxRoutine& box)
    : QObject(&window), m_window(window), m_store(store), m_box(box) {
    connect(window.ResultTable(), &ResultList::rowOpenRequested, this,
            [this](int row) { OpenTrendWindow(m_window.Results().GetCell(row, 0)); });
    m_store.SetListener(this);
}

HistoryController::~HistoryController() {
    // The listener is cleared first so the store stops calling in before the windows go.
    m_store.SetListener(nullptr);
    // Windows already closed and deleted have null QPointers here, and deleting null does nothing.
    for (const QPointer<TrendWindow>& trend : m_trends) delete trend.data();
}

TrendWindow* HistoryController::OpenTrendWindow(const Text& host) {
    if (host.empty()) return nullptr;
    for (const QPointer<TrendWindow>& trend : m_trends) {
        if (trend != nullptr && trend->Host() == host) {
            trend->show();
            trend->raise();
            trend->activateWindow();
            return trend;
        }
    }
    // Dead pointers are pruned only when a new window is added, so the vector does not grow with
    // closed windows.
    std::erase_if(m_trends, [](const QPointer<TrendWindow>& trend) { return trend == nullptr; });
    auto* trend = new TrendWindow(m_store, m_box, host);
    m_trends.emplace_back(trend);
    // Over the main window, where the user double-clicked, not where the desktop puts it.
    const QScreen* screen = m_window.screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    trend->move(CentredPlace(m_window.frameGeometry(), trend->size(), available));
    trend->show();
    return trend;
}

Text HistoryController::FailureNotice(HistoryFailure failure) {
    // No failure gives an empty notice, so nothing is appended to the status line.
    if (failure == HistoryFailure::None) return {};
    return ConcatText({"；历史记录未保存（", HistoryFailureText(failure), "）"});
}

Text HistoryController::SetAsideNotice(const std::string& damagedCopy) {
    return ConcatText({"历史记录文件已损坏，已另存为 ", Utf8ToGb18030Lenient(damagedCopy),
                       "，并新建了历史记录。"});
}

void HistoryController::HistorySetAside(const std::string& damagedCopy) {
    // Queued also when told from SetListener on this thread: shown once the window is up.
    QMetaObject::invokeMethod(
        this,
        [this, damagedCopy] {
            m_box.Show(SetAsideNotice(damagedCopy), MessageBoxRoutine::kOkInformation);
        },
        Qt::QueuedConnection);
}

void HistoryController::HistoryRunStarted(std::int64_t run) {
    // Queued like the change and failure calls, so m_currentRun is updated in the same order as
    // the notes posted after it.
    QMetaObject::invokeMethod(
        this, [this, run] { m_currentRun = run; }, Qt::QueuedConnection);
}

void HistoryController::HistoryChanged(std::int64_t run, const std::vector<CellChange>& changes) {
    QMetaObject::invokeMethod(
        this, [this, run, changes] { NoteChanges(run, changes); }, Qt::QueuedConnection);
}

void HistoryController::HistoryHostsWritten(const std::vector<Text>& hosts) {
    QMetaObject::invokeMethod(
        this, [this, hosts] { RefreshTrends(hosts); }, Qt::QueuedConnection);
}

void HistoryController::HistoryRunFinished(std::int64_t run, HistoryFailure failure) {
    // A run that succeeded posts nothing.
    if (failure == HistoryFailure::None) return;
    QMetaObject::invokeMethod(
        this, [this, run, failure] { TellFailure(run, failure); }, Qt::QueuedConnection);
}

void HistoryController::NoteChanges(std::int64_t run, const std::vector<CellChange>& changes) {
    // Notes of an earlier run would fit a table that is no longer its.
    if (run != m_currentRun) return;
    std::vector<ResultModel::NotedCell> notes;
    notes.reserve(changes.size());
    for (const CellChange& change : changes) {
        const FigureColumn* figure = FindFigureColumn(change.kind);
        // Changes of a kind with no figure column have no cell to note and are skipped.
        if (figure == nullptr) continue;
        notes.push_back({change.host,
                         ColumnOf(figure->figure),
                         {change.value, change.previous, HistoryDate(change.previousSeen),
                          ToCellTint(change.direction, *figure)}});
    }
    m_window.Results().AddCellNotes(notes);
}

void HistoryController::RefreshTrends(const std::vector<Text>& hosts) {
    for (const QPointer<TrendWindow>& trend : m_trends) {
        if (trend == nullptr) continue;
        if (std::find(hosts.begin(), hosts.end(), trend->Host()) != hosts.end()) trend->Reload();
    }
}

void HistoryController::TellFailure(std::int64_t run, HistoryFailure failure) {
    // The run has written its last status by now; a later run owns the line.
    if (run != m_currentRun) return;
    QLabel* status = m_window.StatusLabel();
    // The notice is appended to the run's last status text, not put in its place.
    status->setText(status->text() + ToQString(FailureNotice(failure)));
}
