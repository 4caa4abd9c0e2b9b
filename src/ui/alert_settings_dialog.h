#pragma once

#include <QDialog>

#include "settings/config_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "提醒设置": the alert rules, one a line as in a rules file, checked as they are typed (OK
// waits until every line is read), and where the message of a run goes: the desktop, a
// webhook in one of the formats, e-mail.
class AlertSettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit AlertSettingsDialog(const ConfigValues& stored, QWidget* parent = nullptr);

    // Every alert setting by variable name (UTF-8); an empty value means "not set".
    ConfigValues Values() const;

  private:
    void CheckRules();

    QPlainTextEdit* m_rules = nullptr;
    QLabel* m_refusals = nullptr;
    QCheckBox* m_notify = nullptr;
    QLineEdit* m_webhook = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_secret = nullptr;
    QLineEdit* m_smtpUrl = nullptr;
    QLineEdit* m_smtpUser = nullptr;
    QLineEdit* m_smtpPassword = nullptr;
    QLineEdit* m_mailFrom = nullptr;
    QLineEdit* m_mailTo = nullptr;
    QPushButton* m_ok = nullptr;
};
