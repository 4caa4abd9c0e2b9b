/*
 * Holds the result table for Qt views: each row keeps, per column, the shown text, a
 * failure-reason code and an origin code, and origins are shared in one list that the codes index.
 * The run appends rows and sets cells; DeleteRowsWhere sets dropped rows aside with their former
 * places so RestoreRemovedRows can merge them back, and a later append, row delete or clear
 * forgets that removal. data() joins a cell's text, its column's alignment, history notes, failure
 * wording and origin into what the view asks for.
 */
#include "results/result_model.h"

#include <algorithm>

#include "platform/qt_text.h"
#include "query/metric_lookup.h"
#include "results/failure_text.h"
#include "results/origin_text.h"

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

bool ResultModel::Contains(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < kResultColumnCount;
}

int ResultModel::AppendRow() {
    // A new row would shift where restored rows belong, so the kept removal is dropped first.
    ForgetRemovedRows();
    const int row = RowCount();
    beginInsertRows({}, row, row);
    m_rows.emplace_back();
    endInsertRows();
    return row;
}

void ResultModel::SetCell(int row, int column, const Text& text,
                          std::optional<FailureReason> reason,
                          const std::optional<FigureOrigin>& origin) {
    // Out-of-range cells are ignored.
    if (!Contains(row, column)) return;
    StoredRow& stored = m_rows[static_cast<std::size_t>(row)];
    stored.texts[static_cast<std::size_t>(column)] = text;
    // Codes are the reason's value plus one, so 0 means no reason: a reason of value 2 is stored
    // as 3.
    stored.reasons[static_cast<std::size_t>(column)] =
        reason ? static_cast<std::uint8_t>(static_cast<int>(*reason) + 1) : 0;
    std::uint16_t originCode = 0;
    if (origin) {
        // Equal origins share one list entry; the code is its position plus one, found by a linear
        // search over every distinct origin seen since the last clear.
        const auto known = std::find(m_origins.begin(), m_origins.end(), *origin);
        if (known != m_origins.end()) {
            originCode = static_cast<std::uint16_t>(known - m_origins.begin() + 1);
        } else if (m_origins.size() < 0xFFFF) {
            m_origins.push_back(*origin);
            originCode = static_cast<std::uint16_t>(m_origins.size());
        }
    }
    // Written every time, so a cell set again without an origin loses the old one.
    stored.origins[static_cast<std::size_t>(column)] = originCode;
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

Text ResultModel::GetCell(int row, int column) const {
    if (!Contains(row, column)) return {};
    return m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

std::optional<FailureReason> ResultModel::CellReason(int row, int column) const {
    if (!Contains(row, column)) return std::nullopt;
    const std::uint8_t code =
        m_rows[static_cast<std::size_t>(row)].reasons[static_cast<std::size_t>(column)];
    if (code == 0) return std::nullopt;
    return static_cast<FailureReason>(code - 1);
}

std::optional<FigureOrigin> ResultModel::CellOrigin(int row, int column) const {
    if (!Contains(row, column)) return std::nullopt;
    const std::uint16_t code =
        m_rows[static_cast<std::size_t>(row)].origins[static_cast<std::size_t>(column)];
    if (code == 0) return std::nullopt;
    return m_origins[code - 1u];
}

void ResultModel::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    ForgetRemovedRows();
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void ResultModel::DeleteAllRows() {
    // Notes, the kept removal and the origin list go even when there are no rows, so a clear
    // cannot be restored and origin codes start afresh.
    m_history.Clear();
    ForgetRemovedRows();
    m_origins.clear();
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ResultModel::DeleteRowsWhere(const std::function<bool(const Row&)>& drop) {
    const auto firstDropped = std::find_if(
        m_rows.begin(), m_rows.end(), [&drop](const StoredRow& row) { return drop(row.texts); });
    // Nothing to drop: no reset, and an earlier removal stays restorable.
    if (firstDropped == m_rows.end()) return 0;
    beginResetModel();
    // Only the latest removal can be restored; removed rows keep their origin codes, which stay
    // valid because the origin list is untouched here.
    m_removedRows.clear();
    m_removedPlaces.clear();
    // One pass: the rows that stay move up, the others move to the kept removal.
    auto kept = firstDropped;
    for (auto row = firstDropped; row != m_rows.end(); ++row) {
        if (drop(row->texts)) {
            // Places are indices in the table before removal, so they come out ascending; dropping
            // B and D from A B C D records 1 and 3 and leaves A C.
            m_removedPlaces.push_back(static_cast<int>(row - m_rows.begin()));
            m_removedRows.push_back(std::move(*row));
        } else {
            *kept++ = std::move(*row);
        }
    }
    m_rows.erase(kept, m_rows.end());
    endResetModel();
    SetCanRestore(true);
    const int taken = static_cast<int>(m_removedRows.size());
    Q_EMIT rowsTaken(taken);
    return taken;
}

int ResultModel::RestoreRemovedRows() {
    if (!m_canRestore) return 0;
    const int restored = static_cast<int>(m_removedRows.size());
    beginResetModel();
    if (m_rows.empty()) {
        // Everything had gone (a clear): the kept rows are the table as it was.
        m_rows.swap(m_removedRows);
        endResetModel();
        ForgetRemovedRows();
        Q_EMIT rowsRestored(restored);
        return restored;
    }
    // Merge from the back: every row moves to its place at or after the one it holds now.
    std::size_t stayed = m_rows.size();
    std::size_t removed = m_removedRows.size();
    m_rows.resize(stayed + removed);
    // Continuing the example: with A C and places 1 and 3, slot 3 takes D, slot 2 takes C, slot 1
    // takes B, and the loop stops with A already at 0.
    for (std::size_t place = m_rows.size(); removed > 0 && place-- > 0;) {
        if (static_cast<std::size_t>(m_removedPlaces[removed - 1]) == place) {
            m_rows[place] = std::move(m_removedRows[--removed]);
        } else {
            m_rows[place] = std::move(m_rows[--stayed]);
        }
    }
    endResetModel();
    ForgetRemovedRows();
    Q_EMIT rowsRestored(restored);
    return restored;
}

void ResultModel::ForgetRemovedRows() {
    m_removedRows.clear();
    // shrink_to_fit releases the memory of a large removal.
    m_removedRows.shrink_to_fit();
    m_removedPlaces.clear();
    m_removedPlaces.shrink_to_fit();
    SetCanRestore(false);
}

void ResultModel::SetCanRestore(bool canRestore) {
    // The signal fires only on a change.
    if (m_canRestore == canRestore) return;
    m_canRestore = canRestore;
    Q_EMIT canRestoreChanged(canRestore);
}

void ResultModel::AddCellNotes(const std::vector<NotedCell>& notes) {
    if (notes.empty()) return;
    // Notes are keyed by address and column, not by row, so the whole table is signalled.
    for (const NotedCell& noted : notes) m_history.Note(noted.address, noted.column, noted.note);
    if (m_rows.empty()) return;
    Q_EMIT dataChanged(index(0, 0), index(RowCount() - 1, kResultColumnCount - 1),
                       {Qt::BackgroundRole, Qt::ToolTipRole, kCellTintRole});
}

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kResultColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Contains(index.row(), index.column())) return {};
    if (role == Qt::DisplayRole) return ToQString(GetCell(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) {
        const bool centred = ColumnLookAt(index.column()).centred;
        return QVariant::fromValue(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    const StoredRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    // History is looked up by the row's address in column 0 and the cell's text.
    QVariant history = m_history.Data(row.texts[0], index.column(), row.texts[column], role);
    if (role == Qt::ToolTipRole && row.texts[column] == kFailMark) {
        // A fail mark has no history note: it says why instead.
        return ToQString(Text(FailureText(CellReason(index.row(), index.column()))));
    }
    if (role == Qt::ToolTipRole) {
        if (const auto origin = CellOrigin(index.row(), index.column())) {
            // Where the figure came from, above what the history says of it.
            const QString source = ToQString(OriginDescription(*origin));
            const QString noted = history.toString();
            return noted.isEmpty() ? source : source + QLatin1Char('\n') + noted;
        }
    }
    return history;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the table go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const ColumnLook& column = ColumnLookAt(section);
    if (role == Qt::DisplayRole) return ToQString(Text(column.title));
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (column.centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    return {};
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // No ItemIsEditable: views can select cells but not edit them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
