/*
 * Opens the data source settings dialog from a Ctrl+, shortcut or from a link in the window's tips
 * pane. It saves the values the user accepted through the settings store and passes the values
 * read back from the store to the applied callback. m_open keeps a second request from opening
 * another dialog while one is up.
 */
#include "ui/source_settings_controller.h"

#include <QFileDialog>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include "common/message_box.h"
#include "common/text.h"
#include "platform/qt_text.h"
#include "platform/user_folders.h"
#include "ui/main_window.h"

SourceSettingsController::SourceSettingsController(MainWindow& window, const SettingsStore& store,
                                                   MessageBoxRoutine& box, Applied applied,
                                                   SourceSettingsDialog::Environment environment,
                                                   SourceSettingsDialog::FileChooser chooseFile,
                                                   SourceSettingsDialog::EgressTools egress)
    : QObject(&window),
      m_window(window),
      m_store(store),
      m_box(box),
      m_applied(std::move(applied)),
      m_environment(std::move(environment)),
      m_chooseFile(std::move(chooseFile)),
      m_egress(std::move(egress)) {
    // The shortcut belongs to the main window, so it works while focus is anywhere in that window.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &window);
    connect(shortcut, &QShortcut::activated, this, &SourceSettingsController::Open);
    connect(window.AdPane(), &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Any other link clicked in the pane is ignored here.
        if (url == QUrl(QString::fromLatin1(kSettingsLink))) Open();
    });
}

void SourceSettingsController::Open() {
    // The dialog's exec() keeps handling events, so a repeated shortcut or link click would
    // otherwise stack a second dialog.
    if (m_open) return;
    m_open = true;
    SourceSettingsDialog dialog(m_store.Load(), m_environment, m_chooseFile, m_egress, &m_window);
    // Asked before the dialog shows, so that the note is there before anything is saved.
    const bool toldFile = m_store.KeysGoToFile();
    if (toldFile) dialog.SayKeysGoToFile(m_store.ConfigPath());
    if (dialog.exec() == QDialog::Accepted) {
        // The path is worked out once and used in both messages.
        const Text path = FromQString(QString::fromStdString(m_store.ConfigPath()));
        if (!m_store.Save(dialog.Values())) {
            m_box.Show("数据源设置无法保存到 " + path, MessageBoxRoutine::kOk, "错误");
        } else if (!toldFile && m_store.KeysGoToFile()) {
            // The keyring refused during the save (locked again, its prompt cancelled).
            m_box.Show(ConcatText({"系统密钥环没有接受密钥，密钥已存入配置文件 ", path, "（",
                                   PrivateFileWording(), "）。"}),
                       MessageBoxRoutine::kOkInformation, "数据源设置");
        }
        // Reloaded after any accepted dialog, whether the save failed or not, so applied receives
        // what is actually stored rather than the dialog's values.
        m_applied(m_store.Load());
    }
    m_open = false;
}

QString ChooseRankListFile(QWidget* parent) {
    // Returns an empty string when the user cancels; the dialog's browse handler then leaves the
    // path unchanged.
    return QFileDialog::getOpenFileName(parent, ToQString("选择排名列表"), QString(),
                                        ToQString("排名列表 (*.csv *.txt *.zip);;所有文件 (*)"));
}

QString ChooseEgressListFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, ToQString("导入出口列表"), QString(),
                                        ToQString("出口列表 (*.txt *.conf *.list);;所有文件 (*)"));
}
