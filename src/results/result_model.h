#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/text.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_origin.h"
#include "results/cell_history.h"
#include "results/figure_columns.h"

// The result table's only store: rows of thirteen texts, in insertion order. Out-of-range
// indexes are answered quietly: writes and deletes do nothing, reads give the empty text.
class ResultModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    using Row = std::array<Text, kResultColumnCount>;

    explicit ResultModel(QObject* parent = nullptr);

    int AppendRow();  // the new row's index
    // `reason`: why a fail mark holds no figure, when the service said; `origin`: where a
    // figure came from, when it said. Both go with the text.
    void SetCell(int row, int column, const Text& text,
                 std::optional<FailureReason> reason = std::nullopt,
                 const std::optional<FigureOrigin>& origin = std::nullopt);
    Text GetCell(int row, int column) const;
    std::optional<FailureReason> CellReason(int row, int column) const;
    std::optional<FigureOrigin> CellOrigin(int row, int column) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // These forget the rows kept for RestoreRemovedRows: the table has changed otherwise.
    void DeleteRow(int row);
    void DeleteAllRows();

    // Deletes every row for which `drop` is true, in one pass with one view update; the
    // order of the rows that stay is kept. The rows that went are kept, with their places,
    // for RestoreRemovedRows (replacing any kept before). Returns how many rows went.
    int DeleteRowsWhere(const std::function<bool(const Row&)>& drop);

    // Earlier values from the history: tints and tooltips of the cells they fit. They go
    // with the rows when the table is emptied; the cells' texts never change.
    struct NotedCell {
        Text address;
        int column;
        CellNote note;
    };
    void AddCellNotes(const std::vector<NotedCell>& notes);

    // Puts the rows that the last DeleteRowsWhere took back at their places, with one view
    // update, and forgets them: a removal is restored once. Returns how many rows came back.
    int RestoreRemovedRows();
    bool CanRestoreRemovedRows() const { return m_canRestore; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  Q_SIGNALS:
    void canRestoreChanged(bool canRestore);
    // A DeleteRowsWhere that took rows, a RestoreRemovedRows that brought them back.
    void rowsTaken(int count);
    void rowsRestored(int count);

  private:
    struct StoredRow {
        Row texts;
        // A byte per cell, so that a large table stays small: 0 for none, else the reason + 1.
        std::array<std::uint8_t, kResultColumnCount> reasons{};
        // 0 for none, else an index into m_origins + 1: a run has few distinct origins.
        std::array<std::uint16_t, kResultColumnCount> origins{};
    };

    bool Contains(int row, int column) const;
    void ForgetRemovedRows();
    void SetCanRestore(bool canRestore);

    std::vector<StoredRow> m_rows;
    std::vector<FigureOrigin> m_origins;
    // The rows the last DeleteRowsWhere took, and their places then, in ascending order.
    std::vector<StoredRow> m_removedRows;
    std::vector<int> m_removedPlaces;
    bool m_canRestore = false;
    CellHistory m_history;
};
