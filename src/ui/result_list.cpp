/*
 * Shows a ResultModel through a ResultViewModel in a table with a fixed set of columns and single
 * whole-row selection. Rows that a worker appends can be held back for a short single-shot
 * interval and then released together, and a scroll asked for in the meantime is carried out at
 * release. Right clicks, double clicks, Enter and the copy keys are turned into signals for other
 * code. The selection colours are switched with the focus, so a selected row shows only while the
 * list has the focus.
 */
#include "ui/result_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "results/figure_columns.h"
#include "results/result_model.h"
#include "ui/result_cell_delegate.h"
#include "ui/result_view_model.h"

namespace {

// How long new rows may wait to be shown while a worker appends them.
constexpr int kCatchUpMs = 40;

}  // namespace

ResultList::ResultList(ResultModel& model, QWidget* parent)
    : QTableView(parent),
      m_model(model),
      m_shown(new ResultViewModel(model, this)),
      m_catchUp(new QTimer(this)) {
    // The view reads the view model, which can hold rows back, not the ResultModel itself.
    setModel(m_shown);
    setItemDelegate(new ResultCellDelegate(this));

    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);

    // The list starts without the focus, so the selection starts invisible.
    ShowSelection(false);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // A minimum of 0 lets the user drag a column down to nothing; the starting widths come from
    // ColumnLookAt.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < kResultColumnCount; ++column) {
        header->resizeSection(column, ColumnLookAt(column).width);
    }

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    // Fixed row height: the font's line height plus 6 pixels.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);

    // Single-shot: one release for each burst of deferred rows.
    m_catchUp->setSingleShot(true);
    m_catchUp->setInterval(kCatchUpMs);
    connect(m_catchUp, &QTimer::timeout, this, &ResultList::CatchUp);
}

void ResultList::ScrollToRow(int row) {
    // Checked against the ResultModel, which is always current, so held-back rows count too.
    if (row < 0 || row >= m_model.RowCount()) return;
    // Held rows are shown first, so that a newly appended row exists in the view before it is
    // scrolled to.
    m_shown->ShowHeldRows();
    QScrollBar* across = horizontalScrollBar();
    // scrollTo may also scroll sideways; the horizontal position is saved here and put back after
    // it.
    const int keep = across->value();
    scrollTo(m_shown->index(row, 0), QAbstractItemView::EnsureVisible);
    across->setValue(keep);
}

void ResultList::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= kResultColumnCount) return;
    // A width of 0 or less hides the column; for example, (3, 0) hides column 3 and a later (3,
    // 80) shows it again at 80 pixels.
    if (width <= 0) {
        setColumnHidden(column, true);
        return;
    }
    setColumnHidden(column, false);
    setColumnWidth(column, width);
}

int ResultList::ColumnWidth(int column) const {
    // Columns out of range give 0.
    if (column < 0 || column >= kResultColumnCount) return 0;
    return columnWidth(column);
}

int ResultList::SelectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // Selection is single and by rows, so the first selected index gives the row.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ResultList::HideUntickedColumns(const std::function<bool(int)>& isTicked) {
    for (int column = 1; column < kResultColumnCount; ++column) {
        if (!isTicked(column)) SetColumnWidth(column, 0);
    }
}

void ResultList::DeferNewRows() {
    // While the timer runs the rows are already held; later calls do not restart it, so held rows
    // are shown at most kCatchUpMs after the first call.
    if (m_catchUp->isActive()) return;
    m_shown->Hold();
    m_catchUp->start();
}

void ResultList::ScrollToRowDeferred(int row) {
    DeferNewRows();
    // Only the latest row asked for is kept; an earlier pending scroll is dropped.
    m_pendingScrollRow = row;
}

void ResultList::CatchUp() {
    m_shown->Release();
    if (m_pendingScrollRow >= 0) ScrollToRow(m_pendingScrollRow);
    // Reset so that the next release does not scroll again.
    m_pendingScrollRow = -1;
}

void ResultList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // Taking the focus makes the selection visible before the menu opens.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid()) {
        selectionModel()->setCurrentIndex(
            under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clearSelection();
    }
    event->accept();
    // Emitted only after the selection has been changed, so handlers see the row under the mouse.
    Q_EMIT rowMenuRequested(event->globalPosition().toPoint());
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first; only a left double click on a row asks for trends.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid()) Q_EMIT rowOpenRequested(under.row());
}

void ResultList::keyPressEvent(QKeyEvent* event) {
    // The whole selected row, not the current cell that the view would copy.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        Q_EMIT copyRequested();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter with a modifier goes to the view; plain Enter is consumed even when no row is
    // selected.
    if (enter && event->modifiers() == Qt::NoModifier) {
        const int row = SelectedRow();
        if (row >= 0) Q_EMIT rowOpenRequested(row);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultList::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    ShowSelection(true);
}

void ResultList::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    ShowSelection(false);
}

// The selection stays in the selection model; without the focus it is drawn in the
// ordinary colours, so it cannot be seen.
void ResultList::ShowSelection(bool shown) {
    // Base and text are fixed to white and black; when hidden, the highlight colours equal them,
    // otherwise they come from the application's standard palette for this widget.
    QPalette colours = palette();
    const QPalette standard = QApplication::palette(this);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::Highlight,
                         shown ? standard.color(group, QPalette::Highlight) : QColor(Qt::white));
        colours.setColor(
            group, QPalette::HighlightedText,
            shown ? standard.color(group, QPalette::HighlightedText) : QColor(Qt::black));
    }
    setPalette(colours);
}
