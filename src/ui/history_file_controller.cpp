/*
 * Puts two actions in the export button's right-click menu and carries them out: writing out
 * streams every value of the store into a HistoryTableWriter and closes it, reading in loads a
 * file whole, then either refuses it with the place of the fault or merges its rows into the
 * store. Each outcome, success or failure, ends in exactly one message box; a cancelled file
 * dialog ends with none.
 */
#include "ui/history_file_controller.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "common/message_box.h"
#include "common/save_dialog.h"
#include "export/history_table.h"
#include "history/history_store.h"
#include "history/history_workbook_reader.h"
#include "platform/qt_text.h"
#include "ui/main_window.h"

namespace {

// The caption shared by every failure box here.
constexpr const char* kFailedCaption = "操作失败";

}  // namespace

// Parented to the window, so the controller lives exactly as long as the window.
HistoryFileController::HistoryFileController(MainWindow& window, HistoryStore& store,
                                             SaveDialog& dialog, MessageBoxRoutine& box,
                                             AskOpenPath askOpenPath)
    : QObject(&window),
      m_store(store),
      m_dialog(dialog),
      m_box(box),
      m_askOpenPath(std::move(askOpenPath)) {
    QPushButton* exportButton = window.ExportButton();
    auto* out = new QAction(ToQString(Text("导出全部历史记录…")), exportButton);
    out->setObjectName(QStringLiteral("HistoryOutAction"));
    auto* in = new QAction(ToQString(Text("导入历史记录…")), exportButton);
    in->setObjectName(QStringLiteral("HistoryInAction"));
    exportButton->addActions({out, in});
    // With ActionsContextMenu the button's right-click menu consists of the two actions added just
    // above; both are parented to the button.
    exportButton->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(out, &QAction::triggered, this, &HistoryFileController::WriteHistoryOut);
    connect(in, &QAction::triggered, this, &HistoryFileController::ReadHistoryIn);
}

void HistoryFileController::WriteHistoryOut() {
    const auto path = m_dialog.AskSavePath();
    // A cancelled save dialog leaves the store and the disk untouched and shows nothing.
    if (!path) return;
    HistoryTableWriter table(*path);
    // The callback returns true for every row, so the walk is never cut short by it; a false
    // result therefore means the store itself could not be read.
    const bool read = m_store.EachValue({}, [&table](const HistoryRow& row) {
        table.Add(row);
        return true;
    });
    if (!read) {
        m_box.Show("无法读取历史记录。", MessageBoxRoutine::kOk, kFailedCaption);
        return;
    }
    // Adding rows reports nothing; a failed write only shows up when the table is closed.
    if (!table.Close()) {
        m_box.Show("无法写入文件，请检查路径或权限。", MessageBoxRoutine::kOk, kFailedCaption);
        return;
    }
    m_box.Show("已导出 " + std::to_string(table.Rows()) + " 条历史记录。",
               MessageBoxRoutine::kOkInformation);
}

void HistoryFileController::ReadHistoryIn() {
    // An empty AskOpenPath is handled like a cancelled dialog.
    const auto path = m_askOpenPath ? m_askOpenPath() : std::nullopt;
    if (!path) return;
    std::optional<HistoryTableRead> read = ReadHistoryFile(*path);
    if (!read) {
        m_box.Show("无法读取该文件，或文件过大。", MessageBoxRoutine::kOk, kFailedCaption);
        return;
    }
    if (read->Refused()) {
        // A workbook that is no archive at all has neither a row nor a part to name.
        const std::string place = !read->badPart.empty() ? "部件 " + read->badPart
                                  : read->badLine != 0
                                      ? "第 " + std::to_string(read->badLine) + " 行"
                                      : std::string();
        m_box.Show(
            "不是可导入的历史记录文件：" + place + "（" + read->error + "）。未导入任何数据。",
            MessageBoxRoutine::kOk, kFailedCaption);
        return;
    }
    // Counted before the move, since the rows are moved out of `read` into Merge.
    const std::size_t rows = read->rows.size();
    // The optional holds how many rows were new, for example 120 read and 30 new; nullopt means
    // the store could not be written.
    const auto merged = m_store.Merge(std::move(read->rows));
    if (!merged) {
        m_box.Show("无法写入历史记录。", MessageBoxRoutine::kOk, kFailedCaption);
        return;
    }
    m_box.Show("已导入：读到 " + std::to_string(rows) + " 条，其中 " + std::to_string(*merged) +
                   " 条为新记录。",
               MessageBoxRoutine::kOkInformation);
}

// The chosen name is converted with QFile::encodeName, giving the local 8-bit file name; a
// cancelled dialog returns an empty name, which becomes nullopt.
std::optional<std::string> ChooseHistoryFile(QWidget* parent) {
    const QString chosen = QFileDialog::getOpenFileName(
        parent, ToQString(Text("导入历史记录")), QString(),
        ToQString(Text("历史记录 (*.csv *.xlsx *.xls);;所有文件 (*)")));
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}
