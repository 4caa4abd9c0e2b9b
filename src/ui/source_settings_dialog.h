#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "settings/config_file.h"
#include "settings/setting_fields.h"
#include "ui/identity_check.h"

class EgressListBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// "数据源设置": the API keys, the rank list (automatic or a file), the pause between engine
// requests, the engine back-off and the egress identities. A setting whose environment variable is
// set shows that value, cannot be edited here and says which variable sets it.
class SourceSettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    using Environment = std::function<const char*(const char*)>;
    // Picks a file for the rank list; empty when none was picked.
    using FileChooser = std::function<QString(QWidget* parent)>;
    // The identity list's file import and its check (either may be empty).
    struct EgressTools {
        FileChooser chooseFile;
        IdentityCheck check;
    };

    SourceSettingsDialog(const ConfigValues& stored, const Environment& environment,
                         FileChooser chooseFile, EgressTools egress = {},
                         QWidget* parent = nullptr);

    // Every setting of the dialog by variable name; an empty value means "not set". Settings
    // that the environment overrides keep their stored value.
    ConfigValues Values() const;

    // Says under the keys that they will be stored in the config file at `configPath`.
    void SayKeysGoToFile(const std::string& configPath);

  private:
    void ShowOverride(QWidget* field, QLabel* note, const SettingField& setting, const char* value);

    ConfigValues m_stored;
    ConfigValues m_overridden;  // name: the environment's value
    QLabel* m_keyFileNote = nullptr;
    QLineEdit* m_oprKey = nullptr;
    QLineEdit* m_aizhanKey = nullptr;
    QRadioButton* m_rankAutomatic = nullptr;
    QRadioButton* m_rankFile = nullptr;
    QLineEdit* m_rankPath = nullptr;
    QSpinBox* m_interval = nullptr;
    QSpinBox* m_backoff = nullptr;
    EgressListBox* m_egress = nullptr;
    FileChooser m_chooseFile;
};
