#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

class HistoryStore;
class MainWindow;
class QWidget;
class MessageBoxRoutine;
class SaveDialog;

// The history to and from a file, in the export button's context menu: "导出全部历史记录…"
// writes the whole history as the long table (see HistoryTableWriter) to a workbook the user
// names; "导入历史记录…" merges such a table (CSV or workbook) or a result table's export into
// the history (see ReadHistoryFile), or refuses it whole with its line. A box tells the outcome.
class HistoryFileController final : public QObject {
    Q_OBJECT

  public:
    // `askOpenPath`: the file to import, nullopt when the user cancelled.
    using AskOpenPath = std::function<std::optional<std::string>()>;

    HistoryFileController(MainWindow& window, HistoryStore& store, SaveDialog& dialog,
                          MessageBoxRoutine& box, AskOpenPath askOpenPath);

    // What the menu items do.
    void WriteHistoryOut();
    void ReadHistoryIn();

  private:
    HistoryStore& m_store;
    SaveDialog& m_dialog;
    MessageBoxRoutine& m_box;
    AskOpenPath m_askOpenPath;
};

// The open dialog of "导入历史记录…": a CSV file or workbook, nullopt when cancelled.
std::optional<std::string> ChooseHistoryFile(QWidget* parent);
