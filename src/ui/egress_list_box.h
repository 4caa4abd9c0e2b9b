#pragma once

#include <QGroupBox>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "settings/egress_setting.h"
#include "ui/identity_check.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The identity list of "数据源设置": one entry per line, passwords shown hidden, the refused lines
// with their numbers as they are typed, import from a file and "检测代理", whose table fills
// from a worker thread while the dialog stays usable. Destroying the box stops a check.
class EgressListBox final : public QGroupBox {
    Q_OBJECT

  public:
    // Picks the file to import; empty when none was picked.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // `known` is the stored list with its passwords; `check` may be empty (no check button).
    EgressListBox(std::string known, FileChooser chooseFile, IdentityCheck check,
                  QWidget* parent = nullptr);
    ~EgressListBox() override;

    // Shows the environment's list (passwords hidden), not editable, with `note` under it.
    void ShowOverride(const std::string& list, const QString& note);
    // The list as typed, split into what the settings file and the keyring keep.
    SplitEgressList Values() const;
    // Asks a running check to stop and waits for it.
    void StopCheck();

  private:
    void ShowRefusals();
    void Import();
    void StartOrStopCheck();
    void ShowRow(const EgressCheckResult& row);
    void CheckEnded();
    std::string WholeList() const;

    std::string m_known;
    FileChooser m_chooseFile;
    IdentityCheck m_check;
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_refusals = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_checkButton = nullptr;
    QTableWidget* m_table = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_cancel = false;
    int m_handOff = 0;  // ThreadSanitizer's token for the rows handed to the GUI thread
};
