/*
 * Implements RunWindow by running each call on the main window's thread through OnGuiThread. From
 * a worker, a call is queued with a blocking connection, and the worker waits until the GUI thread
 * has run it; on the GUI thread itself, it runs directly. Widget maps each Control to the window's
 * widget, and the other methods wrap the window, its result model, its table and its progress bar.
 * ShowMessage differs from the rest: it waits until the user closes a non-modal box, without
 * holding the GUI thread in the meantime.
 */
#include "ui/run_window_bridge.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <memory>
#include <type_traits>

#include "common/message_box.h"
#include "common/visible_handoff.h"
#include "platform/desktop/qt_message_box.h"
#include "platform/qt_text.h"
#include "results/result_model.h"
#include "ui/main_window.h"
#include "ui/result_list.h"

namespace {

// Runs `work` on the thread of `context` and returns its result once it has run.
template <class Work>
auto OnGuiThread(QObject* context, Work work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    // Running directly here is required, because a BlockingQueuedConnection to the current thread
    // would deadlock.
    if (QThread::currentThread() == context->thread()) return work();
    // Only the token's address is used, and it marks this one exchange for the hand-off calls.
    char token = 0;
    // The hand-off calls come in pairs across the thread switch: released here and acquired at the
    // top of the lambda, then released after work and acquired again once the blocking call has
    // returned.
    HandOffRelease(&token);
    if constexpr (std::is_void_v<Result>) {
        // Capturing by reference is sound because the worker stays blocked until the lambda has
        // finished, so the locals outlive it.
        QMetaObject::invokeMethod(
            context,
            [&token, &work] {
                HandOffAcquire(&token);
                work();
                HandOffRelease(&token);
            },
            Qt::BlockingQueuedConnection);
        HandOffAcquire(&token);
    } else {
        // Result has to be default-constructible, because the GUI thread fills it in by
        // assignment.
        Result result{};
        QMetaObject::invokeMethod(
            context,
            [&token, &result, &work] {
                HandOffAcquire(&token);
                result = work();
                HandOffRelease(&token);
            },
            Qt::BlockingQueuedConnection);
        HandOffAcquire(&token);
        return result;
    }
}

// Owned by the main window, so it stays above it and is never lost behind it; not modal, so the
// window (its row menu, for one) stays usable while it is open.
QMessageBox* MakeMessageBox(const Text& text, QWidget* owner) {
    auto* box = new QMessageBox(owner);
    FillMessageBox(*box, text, MessageBoxRoutine::kOk, MessageBoxRoutine::DefaultCaption());
    box->setWindowModality(Qt::NonModal);
    box->setModal(false);
    // It must not keep the program going once the main window closes.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // The box deletes itself once it is finished, so no caller owns it.
    QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    return box;
}

}  // namespace

// Every Control value has a case; the trailing nullptr is reached only for a value outside the
// enumeration.
QWidget* RunWindowBridge::Widget(Control control) const {
    switch (control) {
        case Control::StartButton:
            return m_window.StartButton();
        case Control::StopButton:
            return m_window.StopButton();
        case Control::WeightFilterButton:
            return m_window.WeightFilterButton();
        case Control::PrFilterButton:
            return m_window.PrFilterButton();
        case Control::ExportButton:
            return m_window.ExportButton();
        case Control::ClearListButton:
            return m_window.ClearListButton();
        case Control::EditAddressesButton:
            return m_window.EditAddressesButton();
        case Control::StatusLabel:
            return m_window.StatusLabel();
        case Control::CountLabel:
            return m_window.CountLabel();
        case Control::RunStateLabel:
            return m_window.RunStateLabel();
    }
    return nullptr;
}

Text RunWindowBridge::Caption(Control control) {
    return OnGuiThread(&m_window, [this, control] {
        QWidget* widget = Widget(control);
        // Labels are tried before buttons; a widget that is neither gives empty text.
        if (const auto* label = qobject_cast<QLabel*>(widget)) return FromQString(label->text());
        if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return FromQString(button->text());
        }
        return Text();
    });
}

void RunWindowBridge::SetCaption(Control control, const Text& caption) {
    // The caption is captured by reference, which works because the caller waits until the lambda
    // has run.
    OnGuiThread(&m_window, [this, control, &caption] {
        QWidget* widget = Widget(control);
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(ToQString(caption));
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(ToQString(caption));
        }
    });
}

void RunWindowBridge::SetEnabled(Control control, bool enabled) {
    OnGuiThread(&m_window, [this, control, enabled] { Widget(control)->setEnabled(enabled); });
}

bool RunWindowBridge::IsMetricTicked(int column) {
    return OnGuiThread(&m_window, [this, column] { return m_window.IsMetricTicked(column); });
}

void RunWindowBridge::SetMetricChecksEnabled(bool enabled) {
    OnGuiThread(&m_window, [this, enabled] {
        // Only the checks of columns 1 to kResultColumnCount - 1 are switched; column 0 is left
        // out.
        for (int column = 1; column < kResultColumnCount; ++column) {
            m_window.MetricCheck(column)->setEnabled(enabled);
        }
    });
}

void RunWindowBridge::HideUntickedColumns() {
    OnGuiThread(&m_window, [this] { m_window.HideUntickedColumns(); });
}

void RunWindowBridge::DeleteAllRows() {
    OnGuiThread(&m_window, [this] { m_window.Results().DeleteAllRows(); });
}

int RunWindowBridge::AppendRow() {
    return OnGuiThread(&m_window, [this] {
        // Called before the append, so the new row falls under the deferral.
        m_window.ResultTable()->DeferNewRows();
        return m_window.Results().AppendRow();
    });
}

void RunWindowBridge::SetCell(int row, int column, const Text& text) {
    OnGuiThread(&m_window,
                [this, row, column, &text] { m_window.Results().SetCell(row, column, text); });
}

void RunWindowBridge::SetFailedCell(int row, int column, const Text& text, FailureReason reason) {
    OnGuiThread(&m_window, [this, row, column, &text, reason] {
        // The reason stored here is what CellReason later reports to the run's failure count.
        m_window.Results().SetCell(row, column, text, reason);
    });
}

void RunWindowBridge::SetFigureCell(int row, int column, const Text& text,
                                    const FigureOrigin& origin) {
    OnGuiThread(&m_window, [this, row, column, &text, &origin] {
        // No failure reason, only the origin of the figure.
        m_window.Results().SetCell(row, column, text, std::nullopt, origin);
    });
}

int RunWindowBridge::RowCount() {
    return OnGuiThread(&m_window, [this] { return m_window.Results().RowCount(); });
}

void RunWindowBridge::ScrollToRow(int row) {
    // Like new rows, the scrolling waits for the table's deferred update.
    OnGuiThread(&m_window, [this, row] { m_window.ResultTable()->ScrollToRowDeferred(row); });
}

void RunWindowBridge::SetProgressVisible(bool visible) {
    OnGuiThread(&m_window, [this, visible] { m_window.ProgressBar()->setVisible(visible); });
}

void RunWindowBridge::SetProgressMaximum(int maximum) {
    OnGuiThread(&m_window, [this, maximum] { m_window.ProgressBar()->setMaximum(maximum); });
}

int RunWindowBridge::ProgressPosition() {
    return OnGuiThread(&m_window, [this] { return m_window.ProgressBar()->value(); });
}

void RunWindowBridge::SetProgressPosition(int position) {
    // setValue emits the bar's valueChanged, which RunProgressDisplay uses to count finished
    // hosts; the bar's showing and hiding in SetProgressVisible start and end its run.
    OnGuiThread(&m_window, [this, position] { m_window.ProgressBar()->setValue(position); });
}

void RunWindowBridge::Together(const std::function<void(RunWindow&)>& steps) {
    // The steps call back into this object while already on the GUI thread, so each of their calls
    // runs directly instead of being queued again.
    OnGuiThread(&m_window, [this, &steps] { steps(*this); });
}

void RunWindowBridge::ShowMessage(const Text& text) {
    if (QThread::currentThread() == m_window.thread()) {
        // No worker to park: wait in a local loop so the window keeps working meanwhile.
        QEventLoop untilClosed;
        QMessageBox* box = MakeMessageBox(text, &m_window);
        // The loop quits on finished; the box deletes itself later through the connection made in
        // MakeMessageBox.
        QObject::connect(box, &QMessageBox::finished, &untilClosed, &QEventLoop::quit);
        box->show();
        untilClosed.exec();
        return;
    }
    // Shared, because the GUI thread may still be inside release() when the worker wakes.
    const auto closed = std::make_shared<QSemaphore>();
    char token = 0;
    HandOffRelease(&token);
    // The blocking call waits only until the box is shown. Waiting for the box to close happens on
    // the semaphore below, so the GUI thread stays free while the box is open.
    QMetaObject::invokeMethod(
        &m_window,
        [this, &text, &token, closed] {
            HandOffAcquire(&token);
            QMessageBox* box = MakeMessageBox(text, &m_window);
            QObject::connect(box, &QMessageBox::finished, box, [closed] {
                // Released before the semaphore, so that the worker, which acquires in the reverse
                // order, sees the hand-off once it wakes.
                HandOffRelease(closed.get());
                closed->release();
            });
            box->show();
        },
        Qt::BlockingQueuedConnection);
    // The worker waits here until the user closes the box.
    closed->acquire();
    HandOffAcquire(closed.get());
}
