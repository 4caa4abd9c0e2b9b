/*
 * Checks ResultModel, a Qt item model of text rows, through its public calls and the signals it
 * emits: appending and deleting rows, quiet handling of indexes outside the table, predicate
 * removal with an undo of the last removal, headers and alignment from the column table, reasons
 * behind fail marks, and history notes shown only through roles. Each test builds its own model.
 * The helpers Fill and Addresses work on column 0 alone, so most results are compared as the list
 * of column-0 texts. The last structural test runs the same calls under QAbstractItemModelTester.
 */
#include "results/result_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt_text.h"

namespace {

// Rows whose column 0 holds the given texts.
void Fill(ResultModel& model, std::initializer_list<const char*> addresses) {
    // AppendRow returns the new row's index, so each address lands in column 0 of the row just
    // added; Fill on an empty model with two addresses fills rows 0 and 1.
    for (const char* address : addresses) model.SetCell(model.AppendRow(), 0, address);
}

// Column 0 of every row, top to bottom; an empty model gives an empty vector.
std::vector<Text> Addresses(const ResultModel& model) {
    std::vector<Text> result;
    for (int row = 0; row < model.RowCount(); ++row) result.push_back(model.GetCell(row, 0));
    return result;
}

TEST(ResultModel, AppendReturnsIndexAndDeleteShiftsLaterRowsUp) {
    ResultModel model;
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_EQ(model.AppendRow(), 0);
    EXPECT_EQ(model.AppendRow(), 1);
    EXPECT_EQ(model.AppendRow(), 2);
    for (int row = 0; row < 3; ++row) {
        model.SetCell(row, 0, IntToText(row));
        // Column 12 is also written so that the checks after the delete show whole rows moving,
        // not just column 0.
        model.SetCell(row, 12, "×");
    }
    // Deleting row 0 of three moves the old rows 1 and 2 to indexes 0 and 1, so GetCell(1, 12)
    // reads what was written into the old row 2.
    model.DeleteRow(0);
    EXPECT_EQ(Addresses(model), (std::vector<Text>{"1", "2"}));
    EXPECT_EQ(model.GetCell(1, 12), "×");
    EXPECT_EQ(model.GetCell(1, 5), "");  // never written
}

TEST(ResultModel, OutOfRangeIndexesAreAnsweredQuietly) {
    ResultModel model;
    Fill(model, {"a.com", "b.com"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Each pair lies one step outside the two rows or outside columns 0 to 12, or at the int
    // extremes.
    const std::pair<int, int> outsideCells[] = {{-1, 0}, {2, 0},         {0, -1},
                                                {0, 13}, {INT32_MIN, 0}, {INT32_MAX, 12}};
    for (const auto& [row, column] : outsideCells) {
        SCOPED_TRACE(testing::Message() << row << "," << column);
        EXPECT_EQ(model.GetCell(row, column), "");
        // Writing outside the table must change no cell and emit no dataChanged; the spy is read
        // only after the loop.
        model.SetCell(row, column, "x");
    }
    // Deleting rows that do not exist must leave both rows in place.
    for (const int row : {-1, 2, INT32_MIN, INT32_MAX}) model.DeleteRow(row);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Addresses(model), (std::vector<Text>{"a.com", "b.com"}));
}

TEST(ResultModel, KeepsCellBytesOfAnyLength) {
    ResultModel model;
    // 100000 bytes checks that a cell keeps its whole text, with no cap on length.
    const Text long_text(100'000, 'x');
    // The explicit length keeps the zero byte, where the C-string constructor would stop.
    const Text odd_bytes("\x81\x00\xff", 3);  // not GB18030, with a zero byte inside
    model.AppendRow();
    model.SetCell(0, 7, long_text);
    model.SetCell(0, 8, odd_bytes);
    EXPECT_EQ(model.GetCell(0, 7), long_text);
    EXPECT_EQ(model.GetCell(0, 8), odd_bytes);
}

TEST(ResultModel, DeleteRowsWhereKeepsOrderOfTheRest) {
    ResultModel model;
    Fill(model, {"a", "b", "c", "d", "e"});
    // The predicate sees the whole row, and the call returns how many rows it removed.
    const int removed = model.DeleteRowsWhere(
        [](const ResultModel::Row& row) { return row[0] == "b" || row[0] == "d"; });
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(Addresses(model), (std::vector<Text>{"a", "c", "e"}));
    // A predicate that matches nothing removes nothing and returns 0.
    EXPECT_EQ(model.DeleteRowsWhere([](const ResultModel::Row&) { return false; }), 0);
}

// Removals of different shapes come back at their places, every cell with them, once.
TEST(ResultModel, RestoreRemovedRowsPutsTheLastRemovalBackInPlaceOnce) {
    // name feeds SCOPED_TRACE; dropped lists the column-0 texts to remove.
    struct Case {
        const char* name;
        std::vector<Text> dropped;
    };
    const Case cases[] = {
        {"inner rows", {"b", "d"}},
        {"first and last", {"a", "f"}},
        {"a run at the end", {"d", "e", "f"}},
        {"every row", {"a", "b", "c", "d", "e", "f"}},
    };
    const std::vector<Text> all = {"a", "b", "c", "d", "e", "f"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultModel model;
        Fill(model, {"a", "b", "c", "d", "e", "f"});
        // Column 12 holds each row's original index, so after the restore row n must read n again,
        // which proves that rows came back at their own places with their cells.
        for (int row = 0; row < model.RowCount(); ++row) model.SetCell(row, 12, IntToText(row));
        // Exactly two emissions are expected: true after the removal, then false after the
        // restore.
        QSignalSpy canRestore(&model, &ResultModel::canRestoreChanged);
        EXPECT_FALSE(model.CanRestoreRemovedRows());
        model.DeleteRowsWhere([&](const ResultModel::Row& row) {
            return std::find(c.dropped.begin(), c.dropped.end(), row[0]) != c.dropped.end();
        });
        EXPECT_TRUE(model.CanRestoreRemovedRows());
        // The restore returns how many rows it put back, for example 2 for the inner rows b and d.
        EXPECT_EQ(model.RestoreRemovedRows(), static_cast<int>(c.dropped.size()));
        EXPECT_EQ(Addresses(model), all);
        for (int row = 0; row < model.RowCount(); ++row)
            EXPECT_EQ(model.GetCell(row, 12), IntToText(row));
        EXPECT_FALSE(model.CanRestoreRemovedRows());
        // A second restore returns 0 and changes nothing, so a removal comes back only once.
        EXPECT_EQ(model.RestoreRemovedRows(), 0);
        EXPECT_EQ(Addresses(model), all);
        ASSERT_EQ(canRestore.count(), 2);
        EXPECT_TRUE(canRestore.at(0).at(0).toBool());
        EXPECT_FALSE(canRestore.at(1).at(0).toBool());
    }
}

// Only the last removal comes back; a removal that takes nothing keeps the one before; any other
// change of the rows (a run appends, clears or deletes) forgets it.
TEST(ResultModel, OnlyTheLastRemovalIsKeptAndOtherChangesForgetIt) {
    // Builds a predicate that matches rows whose column 0 equals the given address.
    const auto dropAddress = [](const char* address) {
        return [address](const ResultModel::Row& row) { return row[0] == address; };
    };
    ResultModel model;
    Fill(model, {"a", "b", "c"});
    model.DeleteRowsWhere(dropAddress("a"));
    model.DeleteRowsWhere(dropAddress("c"));
    // Removing x takes nothing, so the kept removal is still the one of c. The restore returns 1
    // and gives b, c, and a stays gone.
    model.DeleteRowsWhere(dropAddress("x"));
    EXPECT_EQ(model.RestoreRemovedRows(), 1);
    EXPECT_EQ(Addresses(model), (std::vector<Text>{"b", "c"}));

    // Each change runs on a fresh model that holds a pending removal of a.
    const std::function<void(ResultModel&)> changes[] = {
        [](ResultModel& m) { m.AppendRow(); },
        [](ResultModel& m) { m.DeleteAllRows(); },
        [](ResultModel& m) { m.DeleteRow(0); },
    };
    for (const auto& change : changes) {
        ResultModel other;
        Fill(other, {"a", "b"});
        other.DeleteRowsWhere(dropAddress("a"));
        change(other);
        EXPECT_FALSE(other.CanRestoreRemovedRows());
        const int rows = other.RowCount();
        // The restore must return 0 and leave the row count recorded just before it.
        EXPECT_EQ(other.RestoreRemovedRows(), 0);
        EXPECT_EQ(other.RowCount(), rows);
    }
}

TEST(ResultModel, ClearingAnEmptyTableSignalsNothing) {
    ResultModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.DeleteAllRows();
    // Clearing a table that is already empty emits no modelReset.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.RowCount(), 0);
}

TEST(ResultModel, HeaderAndCellsFollowTheColumnTable) {
    ResultModel model;
    model.AppendRow();
    EXPECT_EQ(model.columnCount(), kResultColumnCount);
    for (int column = 0; column < kResultColumnCount; ++column) {
        const ColumnLook& expected = ColumnLookAt(column);
        // Centred columns expect AlignHCenter and the others AlignLeft, each combined with
        // AlignVCenter.
        const auto horizontal = expected.centred ? Qt::AlignHCenter : Qt::AlignLeft;
        EXPECT_EQ(FromQString(model.headerData(column, Qt::Horizontal).toString()), expected.title);
        EXPECT_EQ(model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  horizontal | Qt::AlignVCenter);
        // No cell is editable.
        EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable);
    }
    // Two titles are pinned literally, so a changed column table fails here and not only when
    // compared against itself.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringView(u"网址").toString());
    EXPECT_EQ(model.headerData(9, Qt::Horizontal).toString(),
              QStringView(u"百度一天收录").toString());
}

// Every structural change the other parts make, under Qt's own consistency checks.
TEST(ResultModel, PassesTheItemModelTester) {
    ResultModel model;
    // In Fatal mode the tester stops the test at the first inconsistency between the model's
    // signals and its contents during any of the calls below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Fill(model, {"a", "b", "c", "d"});
    model.SetCell(2, 4, "1.2.3.4");
    model.DeleteRow(1);
    model.DeleteRow(model.RowCount() - 1);
    model.DeleteRowsWhere([](const ResultModel::Row& row) { return row[0] == "a"; });
    model.RestoreRemovedRows();
    model.DeleteRowsWhere([](const ResultModel::Row& row) { return row[0] == "a"; });
    Fill(model, {"e"});
    model.DeleteAllRows();
    model.DeleteAllRows();
    Fill(model, {"f"});
    // Trace: a,b,c,d; delete row 1 gives a,c,d; delete the last gives a,c; remove a gives c;
    // restore gives a,c; remove a gives c; append e gives c,e; two clears give nothing; append f
    // gives f.
    EXPECT_EQ(Addresses(model), (std::vector<Text>{"f"}));
}

}  // namespace

// History notes show as a tint and "上次：..." on the cells they were made for, and only there;
// the texts (what export and the filters read) stay as they are.
// A fail mark's tooltip says why it holds no figure; the reason goes with its row through a
// filter and its undo, and a new text ends it.
TEST(ResultModel, AFailMarksTooltipGivesItsReason) {
    ResultModel model;
    // text goes into column 8 with reason, and toolTip is the text the cell must show.
    const struct {
        Text text;
        std::optional<FailureReason> reason;
        const char* toolTip;
    } cases[] = {
        {"×", FailureReason::kUnreachable, "无法连接（引擎、服务商或网站无法访问）"},
        {"×", FailureReason::kBlocked, "被搜索引擎的验证页拦截，稍后再试"},
        {"×", FailureReason::kRankListMissing, "排名列表尚未下载完成"},
        {"×", FailureReason::kKeyRefused, "服务商拒绝了密钥或限制了频率"},
        {"×", FailureReason::kNotAHost, "不是网址"},
        {"×", std::nullopt, "未能取得数据"},
        {"12", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const int row = model.AppendRow();
        // Distinct addresses let the later predicate pick out row 0 alone.
        model.SetCell(row, 0, "host" + std::to_string(row));
        // The fourth argument attaches the reason; the "12" and empty cases show that non-fail
        // texts get no tooltip.
        model.SetCell(row, 8, c.text, c.reason);
    }
    const auto toolTip = [&model](int row) {
        return FromQString(model.data(model.index(row, 8), Qt::ToolTipRole).toString());
    };
    for (int row = 0; row < model.RowCount(); ++row) {
        // Rows were appended in case order, so row n is checked against case n.
        EXPECT_EQ(toolTip(row), Text(cases[row].toolTip)) << row;
        EXPECT_EQ(model.CellReason(row, 8), cases[row].reason) << row;
    }

    // Removing host0 moves the blocked case up to row 0.
    ASSERT_EQ(model.DeleteRowsWhere([](const ResultModel::Row& r) { return r[0] == "host0"; }), 1);
    EXPECT_EQ(toolTip(0), "被搜索引擎的验证页拦截，稍后再试");
    ASSERT_EQ(model.RestoreRemovedRows(), 1);
    EXPECT_EQ(toolTip(0), "无法连接（引擎、服务商或网站无法访问）");
    // Writing the same mark again without a reason drops the old one, so the tooltip falls back to
    // the one for a mark with no reason.
    model.SetCell(0, 8, "×");
    EXPECT_EQ(toolTip(0), "未能取得数据");
}

TEST(ResultModel, HistoryNotesTintCellsThroughRolesOnly) {
    ResultModel model;
    for (const char* address : {"a.com", "b.com", "a.com"}) {
        const int row = model.AppendRow();
        model.SetCell(row, 0, address);
        model.SetCell(row, 3, "9000");
        model.SetCell(row, 7, "New");
    }
    model.SetCell(2, 7, "Other");  // a.com twice; its second title differs from the note's
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Each note is keyed by address and column, and carries the text it applies to, the earlier
    // text, a date and a tint.
    model.AddCellNotes({{"a.com", 3, {"9000", "12000", "2026-12-01", CellTint::Down}},
                        {"a.com", 7, {"New", "Old", "2026-11-30", CellTint::Changed}},
                        {"b.com", 3, {"9000", "8000", "2026-12-01", CellTint::Up}}});
    // The whole batch of three notes emits a single dataChanged.
    EXPECT_EQ(changed.count(), 1);

    struct Case {
        int row, column;
        int tint;  // -1: no note
        const char* toolTip;
    };
    // Row 2 is a.com again: column 3 still reads 9000 and takes a.com's note, but its column 7
    // reads Other rather than the note's New, so it gets none. b.com has no note for column 7.
    const std::vector<Case> cases = {
        {0, 3, static_cast<int>(CellTint::Down), "上次：12000（2026-12-01）"},
        {0, 7, static_cast<int>(CellTint::Changed), "上次：Old（2026-11-30）"},
        {1, 3, static_cast<int>(CellTint::Up), "上次：8000（2026-12-01）"},
        {1, 7, -1, ""},
        {2, 3, static_cast<int>(CellTint::Down), "上次：12000（2026-12-01）"},
        {2, 7, -1, ""},
        {0, 0, -1, ""},
    };
    for (const Case& c : cases) {
        const QModelIndex cell = model.index(c.row, c.column);
        const QVariant tint = model.data(cell, kCellTintRole);
        EXPECT_EQ(tint.isValid() ? tint.toInt() : -1, c.tint) << c.row << "," << c.column;
        // A background is present exactly when a tint is.
        EXPECT_EQ(model.data(cell, Qt::BackgroundRole).isValid(), c.tint >= 0);
        EXPECT_EQ(FromQString(model.data(cell, Qt::ToolTipRole).toString()), Text(c.toolTip));
    }
    // The Down and Up tints must give different backgrounds.
    EXPECT_NE(model.data(model.index(0, 3), Qt::BackgroundRole),
              model.data(model.index(1, 3), Qt::BackgroundRole));
    // The stored text and the display role keep the current value, not the earlier one from the
    // note.
    EXPECT_EQ(model.GetCell(0, 3), "9000");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("9000"));

    // A new run empties the table and its notes.
    model.DeleteAllRows();
    const int row = model.AppendRow();
    model.SetCell(row, 0, "a.com");
    model.SetCell(row, 3, "9000");
    // After the clear, a row with the same address and text gets no tint, so the notes went with
    // the rows.
    EXPECT_FALSE(model.data(model.index(0, 3), kCellTintRole).isValid());
}
