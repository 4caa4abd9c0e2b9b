/*
 * Builds the alert settings dialog: a rules box that is checked as it is typed, and a form of
 * delivery channels whose fields start from the stored values. CheckRules runs once at
 * construction and again on every edit of the rules. It lists each refused line under the box and
 * enables OK only when every line parses. Values then hands back every field keyed by its variable
 * name, ready to be saved.
 */
#include "ui/alert_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "alerts/alert_rules.h"
#include "platform/encoding.h"
#include "platform/qt_text.h"
#include "settings/alert_setting_fields.h"
#include "ui/program_texts.h"

namespace {

// CheckRules indexes kRuleProblemTexts with a refusal's problem value, so this keeps that index in
// range as long as kRulesFileUnreadable is the highest problem.
static_assert(std::size(kRuleProblemTexts) ==
                  static_cast<std::size_t>(RuleProblem::kRulesFileUnreadable) + 1,
              "a wording for every refusal of a rules line");

QString Caption(const char* text) {
    return ToQString(Text(text));
}

// The stored value under the setting's storedKey, else its defaultText, decoded as UTF-8; a key
// that is stored but empty stays empty rather than falling back.
QString StoredText(const ConfigValues& values, const SettingField& setting) {
    const auto found = values.find(std::string_view(setting.storedKey));
    const std::string text =
        found == values.end() ? std::string(setting.defaultText) : found->second;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A secret field gets password echo so its stored value is not shown; the object name is the
// handle by which the widget can be found.
QLineEdit* LineEdit(QWidget* parent, const char* objectName, const ConfigValues& stored,
                    const SettingField& setting) {
    auto* edit = new QLineEdit(StoredText(stored, setting), parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    if (setting.secret) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The words stored for the webhook format; index i must match names[i] in the constructor, since
// the combo carries the word as item data.
constexpr const char* kFormats[] = {"plain", "wecom", "dingtalk", "feishu"};

}  // namespace

AlertSettingsDialog::AlertSettingsDialog(const ConfigValues& stored, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AlertSettingsDialog"));
    setWindowTitle(Caption("提醒设置"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* rulesBox = new QGroupBox(Caption("提醒规则（每次查询结束后对照历史记录）"), this);
    auto* rulesLayout = new QVBoxLayout(rulesBox);
    auto* help = new QLabel(
        Caption("每行一条：数据项 条件 [幅度] [hosts 网址列表文件]；数据项写复选框名称或类型词"
                "（baidu、ip ...）；条件为 falls（下降）、rises（上升）、changes（变化）、"
                "returns（由 × 恢复为数值）；幅度如 5 或 20%；# 之后为注释。×、未配置、空白和"
                "被拦截的查询不算变化。"),
        rulesBox);
    help->setWordWrap(true);
    rulesLayout->addWidget(help);
    // Filled with the stored rules so that the CheckRules call at the end of the constructor
    // judges them before the dialog appears.
    m_rules = new QPlainTextEdit(StoredText(stored, setting::kAlertRules), rulesBox);
    m_rules->setObjectName(QStringLiteral("AlertRulesEdit"));
    m_rules->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_rules->setPlaceholderText(Caption("百度收录 falls 20%\nbaidupr falls\npr returns"));
    m_rules->setMinimumHeight(120);
    rulesLayout->addWidget(m_rules);
    m_refusals = new QLabel(rulesBox);
    m_refusals->setObjectName(QStringLiteral("AlertRulesRefusals"));
    m_refusals->setWordWrap(true);
    m_refusals->setStyleSheet(QStringLiteral("color: #b00000;"));
    rulesLayout->addWidget(m_refusals);
    layout->addWidget(rulesBox);

    auto* channels = new QGroupBox(Caption("发送到"), this);
    auto* form = new QFormLayout(channels);
    m_notify = new QCheckBox(Caption("桌面通知（点击通知打开该网址的走势）"), channels);
    m_notify->setObjectName(QStringLiteral("AlertNotifyCheck"));
    // Only the exact word "off" unchecks the box; a missing or empty value leaves notifications
    // on, the same test Load in the controller applies.
    m_notify->setChecked(StoredText(stored, setting::kAlertNotify) != QStringLiteral("off"));
    form->addRow(m_notify);
    m_webhook = LineEdit(channels, "AlertWebhookEdit", stored, setting::kAlertWebhook);
    m_webhook->setPlaceholderText(QStringLiteral("https://..."));
    form->addRow(Caption("Webhook 地址："), m_webhook);
    m_format = new QComboBox(channels);
    m_format->setObjectName(QStringLiteral("AlertWebhookFormat"));
    const char* names[] = {"JSON（plain）", "企业微信（wecom）", "钉钉（dingtalk）",
                           "飞书（feishu）"};
    // The count 4 must match both names and kFormats.
    for (int i = 0; i < 4; ++i) {
        m_format->addItem(Caption(names[i]), QString::fromLatin1(kFormats[i]));
    }
    // findData gives -1 for a stored word that is not in kFormats, and max clamps that to index 0;
    // "slack", for example, opens the dialog on "plain".
    m_format->setCurrentIndex(
        std::max(0, m_format->findData(StoredText(stored, setting::kAlertWebhookFormat))));
    form->addRow(Caption("格式："), m_format);
    m_secret = LineEdit(channels, "AlertWebhookSecretEdit", stored, setting::kAlertWebhookSecret);
    form->addRow(Caption("钉钉加签密钥："), m_secret);
    m_smtpUrl = LineEdit(channels, "AlertSmtpUrlEdit", stored, setting::kAlertSmtpUrl);
    m_smtpUrl->setPlaceholderText(QStringLiteral("smtp://mail.example.com:587"));
    form->addRow(Caption("邮件服务器（SMTP，TLS）："), m_smtpUrl);
    m_smtpUser = LineEdit(channels, "AlertSmtpUserEdit", stored, setting::kAlertSmtpUser);
    form->addRow(Caption("用户名："), m_smtpUser);
    m_smtpPassword =
        LineEdit(channels, "AlertSmtpPasswordEdit", stored, setting::kAlertSmtpPassword);
    form->addRow(Caption("密码（存入系统密钥环）："), m_smtpPassword);
    m_mailFrom = LineEdit(channels, "AlertMailFromEdit", stored, setting::kAlertMailFrom);
    form->addRow(Caption("发件人："), m_mailFrom);
    m_mailTo = LineEdit(channels, "AlertMailToEdit", stored, setting::kAlertMailTo);
    m_mailTo->setPlaceholderText(Caption("多个地址用逗号分隔"));
    form->addRow(Caption("收件人："), m_mailTo);
    layout->addWidget(channels);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that CheckRules can disable OK while any rules line is refused.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(Caption("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Caption("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected first and then run once, so the state of OK and the refusal list match the stored
    // rules from the start as well as after each edit.
    connect(m_rules, &QPlainTextEdit::textChanged, this, &AlertSettingsDialog::CheckRules);
    CheckRules();
    resize(560, sizeHint().height());
}

// Parses the whole text on every edit with ParseAlertRules and turns each refusal into a line such
// as "第 3 行：" followed by the problem's wording. An empty list hides the label, and OK follows
// parsed.Ok().
void AlertSettingsDialog::CheckRules() {
    const ParsedAlertRules parsed = ParseAlertRules(FromQString(m_rules->toPlainText()));
    QStringList lines;
    for (const RuleRefusal& refusal : parsed.refusals) {
        const std::string_view reason =
            kRuleProblemTexts[static_cast<std::size_t>(refusal.problem)];
        lines.append(Caption("第 %1 行：").arg(refusal.line) +
                     Caption(std::string(reason).c_str()));
    }
    m_refusals->setText(lines.join(QLatin1Char('\n')));
    m_refusals->setVisible(!lines.isEmpty());
    m_ok->setEnabled(parsed.Ok());
}

// Every field is keyed by the setting's name, and QString::toStdString yields UTF-8. The rules,
// the webhook secret and the SMTP password are kept exactly as typed, while the other text fields
// are trimmed. Notify is stored as "on" or "off", and the format as its kFormats word.
ConfigValues AlertSettingsDialog::Values() const {
    const auto utf8 = [](const QString& text) { return text.trimmed().toStdString(); };
    return {
        {setting::kAlertRules.name, m_rules->toPlainText().toStdString()},
        {setting::kAlertNotify.name, m_notify->isChecked() ? "on" : "off"},
        {setting::kAlertWebhook.name, utf8(m_webhook->text())},
        {setting::kAlertWebhookFormat.name, m_format->currentData().toString().toStdString()},
        {setting::kAlertWebhookSecret.name, m_secret->text().toStdString()},
        {setting::kAlertSmtpUrl.name, utf8(m_smtpUrl->text())},
        {setting::kAlertSmtpUser.name, utf8(m_smtpUser->text())},
        {setting::kAlertSmtpPassword.name, m_smtpPassword->text().toStdString()},
        {setting::kAlertMailFrom.name, utf8(m_mailFrom->text())},
        {setting::kAlertMailTo.name, utf8(m_mailTo->text())},
    };
}
