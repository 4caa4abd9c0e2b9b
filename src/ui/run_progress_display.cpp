/*
 * Turns the progress bar's and the result model's signals into run feedback. An event filter on
 * the bar sees it become shown or hidden and starts or ends a run. Each new bar value updates the
 * time-left estimate through m_pace, rows inserted during a run count hosts, and written cells are
 * tallied as failures, by reason where one is known. When a run ends, and when rows are taken or
 * restored, a message goes to the footer, and a single-shot timer later puts the usual footer text
 * back.
 */
#include "ui/run_progress_display.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>

#include "platform/qt_text.h"
#include "query/metric_lookup.h"
#include "query/query_run.h"
#include "results/result_model.h"
#include "ui/main_window.h"
#include "ui/program_texts.h"

namespace {

// Pads only values below 10, so 5 gives "05" and 42 stays "42"; it is used for the smaller unit
// after a larger one.
Text TwoDigits(long long value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

// Clamps negative durations to zero, then shows at most two units. For example, 3725 s gives 1
// hour and 02 minutes (the seconds are dropped), 65 s gives 1 minute and 05 seconds, and 45 s
// gives only 45 seconds.
Text DurationText(std::chrono::seconds duration) {
    const long long total = std::max<long long>(0, duration.count());
    const long long hours = total / 3600;
    const long long minutes = total % 3600 / 60;
    const long long seconds = total % 60;
    if (hours > 0) {
        return ConcatText({std::to_string(hours), kHoursUnit, TwoDigits(minutes), kMinutesUnit});
    }
    if (minutes > 0) {
        return ConcatText(
            {std::to_string(minutes), kMinutesUnit, TwoDigits(seconds), kSecondsUnit});
    }
    return ConcatText({std::to_string(seconds), kSecondsUnit});
}

RunProgressDisplay::RunProgressDisplay(MainWindow& window, Clock now, int summaryMs)
    : QObject(&window), m_window(window), m_now(std::move(now)), m_summaryShown(new QTimer(this)) {
    m_summaryShown->setSingleShot(true);
    m_summaryShown->setInterval(summaryMs);
    // Fires only if no newer message has restarted the timer in the meantime.
    connect(m_summaryShown, &QTimer::timeout, this, &RunProgressDisplay::RestoreFooter);

    QProgressBar* bar = window.ProgressBar();
    bar->setAlignment(Qt::AlignCenter);
    // Runs are detected through this filter rather than through a signal; see eventFilter.
    bar->installEventFilter(this);
    connect(bar, &QProgressBar::valueChanged, this, &RunProgressDisplay::HostDone);
    connect(&window.Results(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Inserting rows 3 to 5 adds 3 hosts; rows inserted outside a run leave the count
                // alone.
                if (m_running) m_hosts += last - first + 1;
            });
    connect(&window.Results(), &QAbstractItemModel::dataChanged, this,
            &RunProgressDisplay::CountCells);
    connect(&window.Results(), &ResultModel::rowsTaken, this, [this](int count) {
        // Row messages go through ShowForAWhile as well, so they restart the timer and replace any
        // summary still on show.
        ShowForAWhile(ConcatText({kRowsTakenStart, std::to_string(count), kRowsTakenEnd}));
    });
    connect(&window.Results(), &ResultModel::rowsRestored, this, [this](int count) {
        ShowForAWhile(ConcatText({kRowsRestoredStart, std::to_string(count), kRowsRestoredEnd}));
    });
}

// True from ShowForAWhile until the timer times out or RestoreFooter stops it.
bool RunProgressDisplay::ShowingSummary() const {
    return m_summaryShown->isActive();
}

bool RunProgressDisplay::eventFilter(QObject* watched, QEvent* event) {
    // The run shows and hides the bar itself; the bar's show and hide events also come with the
    // window's, which isHidden() does not follow.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // The m_running checks keep repeated Show or Hide events from starting or ending a run
        // twice.
        const bool shown = !m_window.ProgressBar()->isHidden();
        if (shown && !m_running) RunStarted();
        if (!shown && m_running) RunEnded();
    }
    // The event is never swallowed; the bar still receives it.
    return QObject::eventFilter(watched, event);
}

void RunProgressDisplay::RunStarted() {
    m_running = true;
    // The summary's duration and the pace's estimates are measured from this same instant.
    m_started = m_now();
    m_pace.Start(m_started);
    m_hosts = 0;
    m_failedCells = 0;
    m_emptyCells = 0;
    m_failedBy.fill(0);
    // Clears any summary of the previous run still in the footer.
    RestoreFooter();
    QProgressBar* bar = m_window.ProgressBar();
    // Qt replaces %v and %m with the bar's value and maximum, so the text reads, for example,
    // 3/20.
    bar->setFormat(QStringLiteral("%v/%m"));
    bar->setTextVisible(true);
}

void RunProgressDisplay::HostDone(int position) {
    // The run sets the position back to 0 once it has ended.
    if (!m_running || position <= 0) return;
    m_pace.HostDone(m_now());
    QProgressBar* bar = m_window.ProgressBar();
    QString format = QStringLiteral("%v/%m");
    // Passes the hosts still to go (17 when 3 of 20 are done). When TimeLeft gives no value, only
    // i/n is shown.
    if (const auto left = m_pace.TimeLeft(bar->maximum() - position)) {
        const Text leftText = ConcatText({"  ", kTimeLeft, DurationText(*left)});
        // Any percent sign in the text is doubled so that QProgressBar shows it literally instead
        // of reading it as a placeholder.
        format += ToQString(leftText).replace(QLatin1Char('%'), QStringLiteral("%%"));
    }
    bar->setFormat(format);
}

void RunProgressDisplay::CountCells(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles) {
    if (!m_running) return;
    // History notes arrive as tint changes over the whole table, unticked columns too: only a
    // written text is a lookup's answer.
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;
    const ResultModel& model = m_window.Results();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // Counting starts at column 1, which leaves the first column out.
        for (int column = std::max(1, topLeft.column()); column <= bottomRight.column(); ++column) {
            const Text cell = model.GetCell(row, column);
            // Only looked-up cells are written during a run: empty means no usable reply.
            if (!cell.empty() && cell != kFailMark) continue;
            ++m_failedCells;
            // An empty cell counts both as failed and as no reply; a fail mark counts only as
            // failed.
            if (cell.empty()) ++m_emptyCells;
            // A cell with no reason, or with a reason not in kFailureReasons, stays failed but
            // appears as unexplained in FailuresByReason.
            if (const auto reason = model.CellReason(row, column)) {
                const auto* known =
                    std::find(std::begin(kFailureReasons), std::end(kFailureReasons), *reason);
                if (known != std::end(kFailureReasons)) {
                    // A reason's position in kFailureReasons selects its slot; m_failedBy has
                    // exactly one slot per reason.
                    ++m_failedBy[static_cast<std::size_t>(known - std::begin(kFailureReasons))];
                }
            }
        }
    }
}

void RunProgressDisplay::RunEnded() {
    // Cleared first, so that cell changes and the bar's reset to 0 that arrive afterwards are
    // ignored.
    m_running = false;
    QProgressBar* bar = m_window.ProgressBar();
    bar->setTextVisible(false);
    bar->setFormat(QStringLiteral("%p%"));
    // Chooses the stopped opening of the summary when the run state label's text equals
    // kRunStateStop at the moment the bar hides.
    const bool stopped = FromQString(m_window.RunStateLabel()->text()) == kRunStateStop;
    // Truncated to whole seconds for DurationText.
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(m_now() - m_started);
    const Text summary =
        ConcatText({stopped ? kRunSummaryStoppedStart : kRunSummaryStart, std::to_string(m_hosts),
                    kRunSummaryHosts, std::to_string(m_failedCells), kRunSummaryFailed,
                    FailuresByReason(), kRunSummaryTook, DurationText(took)});
    ShowForAWhile(summary);
}

void RunProgressDisplay::ShowForAWhile(const Text& text) {
    m_window.FooterLabel()->setText(ToQString(text));
    // start() restarts a timer that is already running, so each new message gets the full time.
    m_summaryShown->start();
}

// Lists the no-reply count first, then each reason with a nonzero count in kFailureReasons order,
// then whatever is left. For example, 5 failed cells, of which 2 are empty and 1 has the first
// reason, give explained = 3 and an unexplained part of 2.
Text RunProgressDisplay::FailuresByReason() const {
    Text parts;
    const auto add = [&parts](std::string_view what, int count) {
        // Every part after the first is joined with a full-width comma.
        parts += ConcatText({parts.empty() ? "" : "，", what, " ", std::to_string(count)});
    };
    if (m_emptyCells > 0) add(kRunSummaryNoReply, m_emptyCells);
    int explained = m_emptyCells;
    for (std::size_t i = 0; i < m_failedBy.size(); ++i) {
        if (m_failedBy[i] == 0) continue;
        explained += m_failedBy[i];
        add(FailureShortText(kFailureReasons[i]), m_failedBy[i]);
    }
    // Only fail marks without a reason (an older service): the plain count says it all.
    if (explained == 0) return {};
    // Reached only when something was explained; the remainder makes the parts add up to
    // m_failedCells.
    if (m_failedCells > explained) add(kRunSummaryUnexplained, m_failedCells - explained);
    return ConcatText({"（", parts, "）"});
}

void RunProgressDisplay::RestoreFooter() {
    // Stopping the timer makes ShowingSummary false at once.
    m_summaryShown->stop();
    m_window.FooterLabel()->setText(ToQString(Text(kFooterText)));
}
