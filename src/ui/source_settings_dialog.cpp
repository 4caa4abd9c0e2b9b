/*
 * Builds the data source settings dialog from the stored values: key fields, the rank list choice,
 * engine timing spin boxes and an egress list box. A field whose setting a non-empty environment
 * variable also sets is disabled, shows the variable's value with a note, and is recorded in
 * m_overridden. Values() then writes back the stored value for such fields instead of what the
 * widget shows, so an environment value is not saved in its place. SayKeysGoToFile only reveals a
 * hidden note.
 */
#include "ui/source_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt_text.h"
#include "platform/user_folders.h"
#include "settings/egress_setting.h"
#include "settings/setting_fields.h"
#include "ui/egress_list_box.h"

namespace {

QString Caption(const char* text) {
    return ToQString(Text(text));
}

// Passing the length explicitly keeps the whole string, including any embedded zero bytes.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A missing key gives an empty string, the same as a stored empty value.
std::string Stored(const ConfigValues& values, const SettingField& setting) {
    const auto found = values.find(std::string_view(setting.storedKey));
    return found == values.end() ? std::string() : found->second;
}

// A note under a field, shown only when the environment sets the field's value.
QLabel* NoteLabel(QWidget* parent, const SettingField& setting) {
    auto* note = new QLabel(parent);
    // Each note's object name carries its setting's name, so each note can be found by setting.
    note->setObjectName(QStringLiteral("OverrideNote_") + QString::fromLatin1(setting.name));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #a04000;"));
    note->hide();
    return note;
}

// A number setting's field: its range and the stored value, else its default.
QSpinBox* SpinBox(QWidget* parent, const char* objectName, const SettingField& setting,
                  const ConfigValues& stored) {
    const int minimum = static_cast<int>(setting.minimum);
    const int maximum = static_cast<int>(setting.maximum);
    bool ok = false;
    const int value = QString::fromStdString(Stored(stored, setting)).toInt(&ok);
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(objectName));
    spin->setRange(minimum, maximum);
    // Falls back to the default when the stored text is missing, is not a number, or lies outside
    // the range; for example, a stored value one above the maximum gives the default, not the
    // maximum.
    spin->setValue(ok && value >= minimum && value <= maximum
                       ? value
                       : static_cast<int>(setting.defaultNumber));
    return spin;
}

}  // namespace

SourceSettingsDialog::SourceSettingsDialog(const ConfigValues& stored,
                                           const Environment& environment, FileChooser chooseFile,
                                           EgressTools egress, QWidget* parent)
    : QDialog(parent), m_stored(stored), m_chooseFile(std::move(chooseFile)) {
    setObjectName(QStringLiteral("SourceSettingsDialog"));
    setWindowTitle(Caption("数据源设置"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* intro =
        new QLabel(Caption("百度权重、搜狗权重需要爱站 API 密钥，谷歌PR 需要 Open PageRank 密钥；"
                           "没有密钥时这几列显示“未配置”。密钥存入系统密钥环，没有密钥环时存入"
                           "配置文件（只有本人可读）。"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* keys = new QGroupBox(Caption("API 密钥"), this);
    auto* keyForm = new QFormLayout(keys);
    m_aizhanKey = new QLineEdit(keys);
    m_aizhanKey->setObjectName(QStringLiteral("AizhanKeyEdit"));
    m_oprKey = new QLineEdit(keys);
    m_oprKey->setObjectName(QStringLiteral("OprKeyEdit"));
    // Both key fields are set up by the same loop body.
    const std::pair<QLineEdit*, const SettingField*> keyFields[] = {
        {m_aizhanKey, &setting::kAizhanKey}, {m_oprKey, &setting::kOprKey}};
    for (const auto& [edit, field] : keyFields) {
        // The key shows as masked characters except while the field is being edited.
        edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        edit->setText(FromUtf8(Stored(stored, *field)));
        edit->setMinimumWidth(280);
        auto* note = NoteLabel(keys, *field);
        keyForm->addRow(Caption(field->label), edit);
        keyForm->addRow(QString(), note);
        // Called after the stored text has been set, so an override replaces that text in the
        // field.
        ShowOverride(edit, note, *field, environment(field->name));
    }
    m_keyFileNote = new QLabel(keys);
    m_keyFileNote->setObjectName(QStringLiteral("KeyFileNote"));
    m_keyFileNote->setWordWrap(true);
    m_keyFileNote->setStyleSheet(QStringLiteral("color: #a04000;"));
    // Stays hidden unless SayKeysGoToFile is called.
    m_keyFileNote->hide();
    keyForm->addRow(m_keyFileNote);
    // The sources on the left, the identity list and its check table on the right.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    layout->addLayout(columns, 1);
    left->addWidget(keys);

    auto* ranks = new QGroupBox(Caption("alexa 排名列表"), this);
    auto* rankLayout = new QVBoxLayout(ranks);
    m_rankAutomatic =
        new QRadioButton(Caption("自动下载公开的前一百万网站列表（每 7 天更新）"), ranks);
    m_rankAutomatic->setObjectName(QStringLiteral("RankAutomaticRadio"));
    m_rankFile = new QRadioButton(Caption(setting::kRankList.label), ranks);
    m_rankFile->setObjectName(QStringLiteral("RankFileRadio"));
    m_rankPath = new QLineEdit(ranks);
    m_rankPath->setObjectName(QStringLiteral("RankFileEdit"));
    auto* browse = new QPushButton(Caption("浏览…"), ranks);
    browse->setObjectName(QStringLiteral("RankFileBrowse"));
    const std::string rankPath = Stored(stored, setting::kRankList);
    m_rankPath->setText(FromUtf8(rankPath));
    (rankPath.empty() ? m_rankAutomatic : m_rankFile)->setChecked(true);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_rankPath, 1);
    fileRow->addWidget(browse);
    rankLayout->addWidget(m_rankAutomatic);
    rankLayout->addWidget(m_rankFile);
    rankLayout->addLayout(fileRow);
    auto* rankNote = NoteLabel(ranks, setting::kRankList);
    rankLayout->addWidget(rankNote);
    ShowOverride(m_rankPath, rankNote, setting::kRankList, environment(setting::kRankList.name));
    // ShowOverride has already disabled the path field; this also forces the file option and
    // disables the other controls that could change it.
    if (m_overridden.contains(setting::kRankList.name)) {
        m_rankAutomatic->setEnabled(false);
        m_rankFile->setEnabled(false);
        m_rankFile->setChecked(true);
        browse->setEnabled(false);
    }
    connect(browse, &QPushButton::clicked, this, [this] {
        // With no chooser, or when the user cancels, the path is left as it was.
        const QString path = m_chooseFile ? m_chooseFile(this) : QString();
        if (path.isEmpty()) return;
        m_rankPath->setText(path);
        m_rankFile->setChecked(true);
    });
    // textEdited fires only for the user's own edits, so the setText calls above and in the browse
    // handler do not trigger it.
    connect(m_rankPath, &QLineEdit::textEdited, this, [this] { m_rankFile->setChecked(true); });
    left->addWidget(ranks);

    auto* engines = new QGroupBox(Caption("搜索引擎（百度、搜狗、360 收录）"), this);
    auto* engineForm = new QFormLayout(engines);
    m_interval = SpinBox(engines, "EngineIntervalSpin", setting::kEngineIntervalMs, stored);
    m_backoff = SpinBox(engines, "EngineBackoffSpin", setting::kEngineBackoffS, stored);
    m_interval->setSuffix(Caption(" 毫秒"));
    m_backoff->setSuffix(Caption(" 秒"));
    auto* intervalNote = NoteLabel(engines, setting::kEngineIntervalMs);
    auto* backoffNote = NoteLabel(engines, setting::kEngineBackoffS);
    engineForm->addRow(Caption(setting::kEngineIntervalMs.label), m_interval);
    engineForm->addRow(QString(), intervalNote);
    engineForm->addRow(Caption(setting::kEngineBackoffS.label), m_backoff);
    engineForm->addRow(QString(), backoffNote);
    ShowOverride(m_interval, intervalNote, setting::kEngineIntervalMs,
                 environment(setting::kEngineIntervalMs.name));
    ShowOverride(m_backoff, backoffNote, setting::kEngineBackoffS,
                 environment(setting::kEngineBackoffS.name));
    left->addWidget(engines);
    left->addStretch(1);

    // The list box starts from the stored list and passwords combined by JoinEgressPasswords.
    m_egress = new EgressListBox(JoinEgressPasswords(Stored(stored, setting::kEgress),
                                                     Stored(stored, setting::kEgressPasswords)),
                                 std::move(egress.chooseFile), std::move(egress.check), this);
    // Either variable sets the list; the list's wins, as in the service.
    for (const SettingField* field : {&setting::kEgress, &setting::kEgressFile}) {
        const char* value = environment(field->name);
        // Unset or empty variables are skipped. The first one that is set is recorded and the loop
        // stops, so kEgressFile is marked overridden only when kEgress is not set.
        if (value == nullptr || *value == '\0') continue;
        m_overridden[field->name] = value;
        m_egress->ShowOverride(EgressListText(environment),
                               Caption("由环境变量 ") + QString::fromLatin1(field->name) +
                                   Caption(" 设定，这里的设置不起作用。"));
        break;
    }
    // Any check in progress stops when the dialog closes, whether it was accepted or not.
    connect(this, &QDialog::finished, m_egress, &EgressListBox::StopCheck);
    columns->addWidget(m_egress, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("SettingsButtons"));
    buttons->button(QDialogButtonBox::Ok)->setText(Caption("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Caption("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void SourceSettingsDialog::ShowOverride(QWidget* field, QLabel* note, const SettingField& setting,
                                        const char* value) {
    // An unset or empty value leaves the field as it is and records nothing.
    if (value == nullptr || *value == '\0') return;
    m_overridden[setting.name] = value;
    field->setEnabled(false);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(QString::fromUtf8(value));
    } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        bool ok = false;
        const int number = QString::fromUtf8(value).toInt(&ok);
        // A value that is not a number leaves the spin box at its stored or default value, though
        // the field is still disabled and noted; setValue clamps a number outside the range.
        if (ok) spin->setValue(number);
    }
    note->setText(Caption("由环境变量 ") + QString::fromLatin1(setting.name) +
                  Caption(" 设定，这里的设置不起作用。"));
    note->show();
}

void SourceSettingsDialog::SayKeysGoToFile(const std::string& configPath) {
    // The note names the configuration path, which SourceSettingsController passes in from the
    // store.
    m_keyFileNote->setText(Caption("没有可用的系统密钥环，密钥将存入配置文件 ") +
                           FromUtf8(configPath) + Caption("（") + Caption(PrivateFileWording()) +
                           Caption("）。"));
    m_keyFileNote->show();
}

ConfigValues SourceSettingsDialog::Values() const {
    ConfigValues values;
    const auto put = [&](const SettingField& setting, const QString& value) {
        // Overridden settings take their previously stored value so that the environment value is
        // not saved in its place; the others take the widget text, trimmed.
        values[setting.storedKey] = m_overridden.contains(setting.name)
                                        ? Stored(m_stored, setting)
                                        : value.trimmed().toStdString();
    };
    put(setting::kAizhanKey, m_aizhanKey->text());
    put(setting::kOprKey, m_oprKey->text());
    // An unchecked file option stores an empty path, which the constructor reads back as the
    // automatic download.
    put(setting::kRankList, m_rankFile->isChecked() ? m_rankPath->text() : QString());
    put(setting::kEngineIntervalMs, QString::number(m_interval->value()));
    put(setting::kEngineBackoffS, QString::number(m_backoff->value()));
    // Either egress variable makes both the list and the passwords keep their stored values.
    const bool egressOverridden = m_overridden.contains(setting::kEgress.name) ||
                                  m_overridden.contains(setting::kEgressFile.name);
    const SplitEgressList egress = m_egress->Values();
    for (const auto& [setting, value] :
         {std::pair{&setting::kEgress, &egress.list},
          std::pair{&setting::kEgressPasswords, &egress.passwords}}) {
        // Otherwise both come from the list box's split values.
        values[setting->storedKey] = egressOverridden ? Stored(m_stored, *setting) : *value;
    }
    return values;
}
