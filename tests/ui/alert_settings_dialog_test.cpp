/*
 * Checks that the alert dialog fills its fields from stored settings, returns them through Values,
 * and keeps OK disabled while any rule line is refused. Widgets are looked up by object name, so a
 * renamed widget fails with its name. When ZARKEL_ALERT_SAMPLES is set, the first test also saves
 * a screenshot of the dialog showing sample rules into that folder.
 */
#include "ui/alert_settings_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt_text.h"

namespace {

// Records a failure naming the widget when it is missing, but still returns nullptr; callers that
// dereference it need the widget to exist.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Matches the button by its label, "OK" in any case or the Chinese label, since the text depends
// on the window's language.
QPushButton* OkButton(const QWidget& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().contains(QStringLiteral("OK"), Qt::CaseInsensitive) ||
            button->text() == ToQString(Text("确定"))) {
            return button;
        }
    }
    return nullptr;
}

TEST(AlertSettingsDialog, ShowsTheStoredSettingsAndGivesThemBack) {
    const ConfigValues stored = {
        {"ZARKEL_ALERT_RULES",
         "baidu falls 20%\n\xe7\x99\xbe\xe5\xba\xa6\xe6\x9d\x83\xe9\x87\x8d falls"},
        {"ZARKEL_ALERT_WEBHOOK", "https://oapi.dingtalk.com/robot/send?access_token=T"},
        {"ZARKEL_ALERT_WEBHOOK_FORMAT", "dingtalk"},
        {"ZARKEL_ALERT_WEBHOOK_SECRET", "SEC1"},
        {"ZARKEL_ALERT_SMTP_PASSWORD", "pw"},
        {"ZARKEL_ALERT_NOTIFY", "off"},
    };
    AlertSettingsDialog dialog(stored);
    EXPECT_EQ(Child<QComboBox>(dialog, "AlertWebhookFormat")->currentData().toString(),
              QStringLiteral("dingtalk"));
    // The SMTP password is shown masked.
    EXPECT_EQ(Child<QLineEdit>(dialog, "AlertSmtpPasswordEdit")->echoMode(), QLineEdit::Password);
    ASSERT_NE(OkButton(dialog), nullptr);
    EXPECT_TRUE(OkButton(dialog)->isEnabled());

    // The spaces around the list must be trimmed away by Values.
    Child<QLineEdit>(dialog, "AlertMailToEdit")->setText(QStringLiteral(" a@x.cn, b@x.cn "));
    ConfigValues values = dialog.Values();
    EXPECT_EQ(values["ZARKEL_ALERT_RULES"], stored.at("ZARKEL_ALERT_RULES"));
    EXPECT_EQ(values["ZARKEL_ALERT_WEBHOOK_FORMAT"], "dingtalk");
    EXPECT_EQ(values["ZARKEL_ALERT_WEBHOOK_SECRET"], "SEC1");
    EXPECT_EQ(values["ZARKEL_ALERT_NOTIFY"], "off");
    EXPECT_EQ(values["ZARKEL_ALERT_MAIL_TO"], "a@x.cn, b@x.cn");
    // A key the stored values lack comes back as an empty string.
    EXPECT_EQ(values["ZARKEL_ALERT_SMTP_URL"], "");

    if (const char* keep = std::getenv("ZARKEL_ALERT_SAMPLES")) {
        Child<QPlainTextEdit>(dialog, "AlertRulesEdit")
            ->setPlainText(ToQString(Text("百度收录 falls 20%\nbaidupr falls\npr returns\n"
                                          "title changes hosts shops.txt\nbaidu drops 5\n")));
        dialog.show();
        // The screenshot goes into the folder the variable names, and the dialog must be shown
        // first so that grab draws it.
        dialog.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/alert-dialog.png"));
    }
}

TEST(AlertSettingsDialog, NamesEveryRefusedLineAndHoldsOkUntilTheRulesRead) {
    AlertSettingsDialog dialog({});
    auto* rules = Child<QPlainTextEdit>(dialog, "AlertRulesEdit");
    auto* refusals = Child<QLabel>(dialog, "AlertRulesRefusals");
    rules->setPlainText(QStringLiteral("baidu falls\n# fine\ntitle rises\nbaidu drops"));
    EXPECT_FALSE(OkButton(dialog)->isEnabled());
    EXPECT_TRUE(refusals->text().contains(QStringLiteral("3")));
    EXPECT_TRUE(refusals->text().contains(QStringLiteral("4")));
    EXPECT_EQ(refusals->text().count(QLatin1Char('\n')), 1);
    // Worded in the window's language, as everything else in it.
    EXPECT_TRUE(refusals->text().contains(ToQString(Text("这一项不是数字，只能用 changes"))));
    EXPECT_TRUE(refusals->text().contains(ToQString(Text("不认识的条件"))));
    // Once every line parses, OK comes back on and the refusal label is cleared.
    rules->setPlainText(QStringLiteral("baidu falls\npr returns"));
    EXPECT_TRUE(OkButton(dialog)->isEnabled());
    EXPECT_TRUE(refusals->text().isEmpty());
}

}  // namespace
