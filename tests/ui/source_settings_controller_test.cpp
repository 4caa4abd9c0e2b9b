// "数据源设置": opened from Ctrl+, and the tips pane's link, storing its values (no keyring
// unless a test gives one: the keys go to the config file, mode 0600) and handing them on at
// once.
#include "ui/source_settings_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "common/file_io.h"
#include "platform/qt_text.h"
#include "settings/egress_setting.h"
#include "settings/setting_fields.h"
#include "support/fake_keyring.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace {

constexpr const char* kOprKeyName = setting::kOprKey.name;
constexpr const char* kAizhanKeyName = setting::kAizhanKey.name;
constexpr const char* kRankListName = setting::kRankList.name;
constexpr const char* kIntervalName = setting::kEngineIntervalMs.name;
constexpr const char* kBackoffName = setting::kEngineBackoffS.name;

template <typename T>
T* Find(QWidget& dialog, const char* name) {
    auto* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class SourceSettingsControllerTest : public ::testing::Test {
  protected:
    SourceSettingsControllerTest() {
        keyring.absent = true;
        new SourceSettingsController(
            window, store, messages,
            [this](const ConfigValues& values) { applied.push_back(values); },
            [this](const char* name) -> const char* {
                const auto found = environment.find(name);
                return found == environment.end() ? nullptr : found->second.c_str();
            },
            [this](QWidget*) { return QString::fromStdString(home.File("picked.csv")); });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs `inDialog` once the dialog is up; `open` opens it and returns when it is closed.
    void WithDialog(const std::function<void()>& open,
                    const std::function<void(QDialog&)>& inDialog) {
        // Polled: the keyring is asked (in an event loop of its own) before the dialog shows.
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || ran) return;
            EXPECT_EQ(dialog->objectName(), QStringLiteral("SourceSettingsDialog"));
            ran = true;
            inDialog(*dialog);
        });
        poll.start(10);
        open();
        poll.stop();
        EXPECT_TRUE(ran);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    void PressCtrlComma() {
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    }

    static void Ok(QDialog& dialog) {
        Find<QDialogButtonBox>(dialog, "SettingsButtons")->button(QDialogButtonBox::Ok)->click();
    }

    TempDir home;
    std::string configPath = home.path() + "/config/zarkel/zarkel.conf";
    FakeKeyring keyring;
    SettingsStore store{configPath, keyring};
    std::map<std::string, std::string, std::less<>> environment;
    std::vector<ConfigValues> applied;
    FakeMessageBox messages;
    MainWindow window;
};

TEST_F(SourceSettingsControllerTest, OkStoresPrivatelyAndAppliesAtOnce) {
    WithDialog([this] { PressCtrlComma(); },
               [](QDialog& dialog) {
                   Find<QLineEdit>(dialog, "AizhanKeyEdit")->setText(QStringLiteral(" ak-123 "));
                   Find<QLineEdit>(dialog, "OprKeyEdit")->setText(QStringLiteral("opr-9"));
                   Find<QPushButton>(dialog, "RankFileBrowse")->click();
                   Find<QSpinBox>(dialog, "EngineIntervalSpin")->setValue(1500);
                   Find<QSpinBox>(dialog, "EngineBackoffSpin")->setValue(60);
                   Ok(dialog);
               });
    const ConfigValues expected = {
        {kAizhanKeyName, "ak-123"},
        {kOprKeyName, "opr-9"},
        {kRankListName, home.File("picked.csv")},
        {kIntervalName, "1500"},
        {kBackoffName, "60"},
    };
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], expected);
    EXPECT_EQ(ReadUserConfig(configPath), expected);
    EXPECT_EQ(ModeOf(configPath), 0600u);
    EXPECT_EQ(ModeOf(home.path() + "/config/zarkel"), 0700u);
    EXPECT_TRUE(messages.shown.empty());

    // Opened again from the tips pane's link, it shows what is stored; a cleared key and the
    // automatic list remove their values.
    WithDialog(
        [this] { Q_EMIT window.AdPane()->anchorClicked(QUrl(QString::fromLatin1(kSettingsLink))); },
        [](QDialog& dialog) {
            EXPECT_EQ(Find<QLineEdit>(dialog, "OprKeyEdit")->text(), QStringLiteral("opr-9"));
            EXPECT_TRUE(Find<QRadioButton>(dialog, "RankFileRadio")->isChecked());
            EXPECT_EQ(Find<QSpinBox>(dialog, "EngineIntervalSpin")->value(), 1500);
            Find<QLineEdit>(dialog, "AizhanKeyEdit")->clear();
            Find<QRadioButton>(dialog, "RankAutomaticRadio")->setChecked(true);
            Ok(dialog);
        });
    const ConfigValues stored = ReadUserConfig(configPath);
    EXPECT_FALSE(stored.contains(kAizhanKeyName));
    EXPECT_FALSE(stored.contains(kRankListName));
    EXPECT_EQ(stored.at(kOprKeyName), "opr-9");
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1], stored);
}

TEST_F(SourceSettingsControllerTest, EnvironmentOverridesAreShownAndNotStored) {
    ASSERT_TRUE(WriteUserConfig(configPath, {{kOprKeyName, "stored-key"}, {kIntervalName, "900"}}));
    environment = {{kOprKeyName, "env-key"}, {kIntervalName, "5000"}};
    WithDialog(
        [this] { PressCtrlComma(); },
        [](QDialog& dialog) {
            auto* key = Find<QLineEdit>(dialog, "OprKeyEdit");
            EXPECT_FALSE(key->isEnabled());
            EXPECT_EQ(key->text(), QStringLiteral("env-key"));
            EXPECT_FALSE(Find<QSpinBox>(dialog, "EngineIntervalSpin")->isEnabled());
            EXPECT_EQ(Find<QSpinBox>(dialog, "EngineIntervalSpin")->value(), 5000);
            auto* note = Find<QLabel>(dialog, "OverrideNote_ZARKEL_LOOKUP_OPR_KEY");
            EXPECT_FALSE(note->isHidden());
            EXPECT_TRUE(note->text().contains(QStringLiteral("ZARKEL_LOOKUP_OPR_KEY")));
            EXPECT_TRUE(Find<QLabel>(dialog, "OverrideNote_ZARKEL_LOOKUP_AIZHAN_KEY")->isHidden());
            EXPECT_TRUE(Find<QLineEdit>(dialog, "AizhanKeyEdit")->isEnabled());
            Ok(dialog);
        });
    const ConfigValues stored = ReadUserConfig(configPath);
    EXPECT_EQ(stored.at(kOprKeyName), "stored-key");
    EXPECT_EQ(stored.at(kIntervalName), "900");
}

TEST_F(SourceSettingsControllerTest, CancelStoresNothing) {
    WithDialog([this] { PressCtrlComma(); },
               [](QDialog& dialog) {
                   Find<QLineEdit>(dialog, "AizhanKeyEdit")->setText(QStringLiteral("typed"));
                   Find<QDialogButtonBox>(dialog, "SettingsButtons")
                       ->button(QDialogButtonBox::Cancel)
                       ->click();
               });
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(ReadUserConfig(configPath).empty());
}

TEST_F(SourceSettingsControllerTest, SaysWhenKeysGoToTheFileAndPromptsOnceAtMost) {
    struct Case {
        const char* name;
        bool absent;
        bool locked;
        bool unlockOnPrompt;
        bool note;
    };
    const Case cases[] = {
        {"unlocked keyring", false, false, false, false},
        {"no keyring", true, false, false, true},
        {"locked, prompt cancelled", false, true, false, true},
        {"locked, unlocked at the prompt", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyring ring;
        ring.absent = c.absent;
        ring.locked = c.locked;
        ring.unlockOnPrompt = c.unlockOnPrompt;
        const std::string path = home.File(std::string(c.name) + ".conf");
        const SettingsStore caseStore(path, ring);
        MainWindow caseWindow;
        FakeMessageBox caseMessages;
        auto* controller = new SourceSettingsController(
            caseWindow, caseStore, caseMessages, [](const ConfigValues&) {},
            [](const char*) -> const char* { return nullptr; }, [](QWidget*) { return QString(); });
        WithDialog([controller] { controller->Open(); },
                   [&](QDialog& dialog) {
                       auto* note = Find<QLabel>(dialog, "KeyFileNote");
                       EXPECT_EQ(!note->isHidden(), c.note);
                       if (c.note) {
                           EXPECT_TRUE(note->text().contains(QString::fromStdString(path)));
                           EXPECT_TRUE(note->text().contains(QStringLiteral("0600")));
                       }
                       Find<QLineEdit>(dialog, "AizhanKeyEdit")->setText(QStringLiteral("ak"));
                       Find<QLineEdit>(dialog, "OprKeyEdit")->setText(QStringLiteral("opr"));
                       Ok(dialog);
                   });
        EXPECT_LE(ring.prompts, 1);
        EXPECT_EQ(ReadUserConfig(path).contains(kOprKeyName), c.note);
        EXPECT_EQ(ring.entries.contains(kOprKeyName), !c.note);
        if (c.note) {
            EXPECT_EQ(ModeOf(path), 0600u);
        }
        EXPECT_TRUE(caseMessages.shown.empty());
    }
}

TEST_F(SourceSettingsControllerTest, AKeyringThatRefusesDuringTheSaveIsReported) {
    keyring.absent = false;
    WithDialog([this] { PressCtrlComma(); },
               [this](QDialog& dialog) {
                   EXPECT_TRUE(Find<QLabel>(dialog, "KeyFileNote")->isHidden());
                   keyring.locked = true;  // locked again while the dialog is open
                   Find<QLineEdit>(dialog, "AizhanKeyEdit")->setText(QStringLiteral("ak"));
                   Find<QLineEdit>(dialog, "OprKeyEdit")->setText(QStringLiteral("opr"));
                   Ok(dialog);
               });
    EXPECT_EQ(keyring.prompts, 1);
    EXPECT_EQ(ReadUserConfig(configPath).at(kOprKeyName), "opr");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find(configPath), std::string::npos);
}

// The identity list with a usable keyring: the settings file gets the list without passwords,
// the keyring the entries with them; the dialog shows them hidden and keeps them when left so.
class EgressListTest : public ::testing::Test {
  protected:
    EgressListTest() {
        new SourceSettingsController(
            window, store, messages,
            [this](const ConfigValues& values) { applied.push_back(values); },
            [this](const char* name) -> const char* {
                const auto found = environment.find(name);
                return found == environment.end() ? nullptr : found->second.c_str();
            },
            [](QWidget*) { return QString(); },
            {[this](QWidget*) { return QString::fromStdString(importPath); },
             [this](const std::vector<EgressEntry>& identities, const std::atomic<bool>& cancel,
                    const std::function<void(const EgressCheckResult&)>& report) {
                 Check(identities, cancel, report);
             }});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Reports the first identity at once, then waits to be cancelled (or released).
    void Check(const std::vector<EgressEntry>& identities, const std::atomic<bool>& cancel,
               const std::function<void(const EgressCheckResult&)>& report) {
        {
            std::lock_guard lock(checkMutex);
            checked = identities;
        }
        EgressCheckResult first;
        first.index = 0;
        first.identity = identities[0].DisplayName();
        first.reachable = true;
        first.connectLatency = std::chrono::milliseconds(12);
        first.engines = {{"baidu", EgressCheckResult::Verdict::kNormal, 200},
                         {"sogou", EgressCheckResult::Verdict::kVerification, 200},
                         {"360", EgressCheckResult::Verdict::kNoAnswer, 0}};
        report(first);
        while (!cancel && !release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancelled = cancel.load();
    }

    void Open(const std::function<void(QDialog&)>& inDialog) {
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || ran) return;
            ran = true;
            inDialog(*dialog);
        });
        poll.start(10);
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
        poll.stop();
        EXPECT_TRUE(ran);
    }

    static void Ok(QDialog& dialog) {
        Find<QDialogButtonBox>(dialog, "SettingsButtons")->button(QDialogButtonBox::Ok)->click();
    }
    static QPlainTextEdit* Edit(QDialog& dialog) {
        return Find<QPlainTextEdit>(dialog, "EgressEdit");
    }

    TempDir home;
    std::string configPath = home.path() + "/zarkel.conf";
    std::string importPath;
    FakeKeyring keyring;
    SettingsStore store{configPath, keyring};
    std::map<std::string, std::string, std::less<>> environment;
    std::vector<ConfigValues> applied;
    FakeMessageBox messages;
    MainWindow window;
    std::mutex checkMutex;
    std::vector<EgressEntry> checked;
    std::atomic<bool> release = false;
    std::atomic<bool> cancelled = false;
};

TEST_F(EgressListTest, PasswordsGoToTheKeyringAndStayHidden) {
    const std::string typed = "direct\nsocks5://bob:s3cret@127.0.0.5:1080\nhttp://127.0.0.6:8888";
    Open([&](QDialog& dialog) {
        Edit(dialog)->setPlainText(QString::fromStdString(typed));
        Ok(dialog);
    });
    const ConfigValues file = ReadUserConfig(configPath);
    EXPECT_EQ(file.at("ZARKEL_LOOKUP_EGRESS"),
              "direct\nsocks5://bob@127.0.0.5:1080\nhttp://127.0.0.6:8888");
    EXPECT_EQ(ReadWholeFile(configPath).find("s3cret"), std::string::npos);
    EXPECT_EQ(keyring.entries.at("ZARKEL_LOOKUP_EGRESS_PASSWORDS"),
              "socks5://bob:s3cret@127.0.0.5:1080\n");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(WithEgressPasswordsJoined(applied[0]).at("ZARKEL_LOOKUP_EGRESS"), typed);

    // Shown again hidden; left hidden it keeps the password, a new one replaces it, and an
    // entry removed takes its password with it.
    Open([](QDialog& dialog) {
        EXPECT_EQ(Edit(dialog)->toPlainText(),
                  QStringLiteral("direct\nsocks5://bob:***@127.0.0.5:1080\nhttp://127.0.0.6:8888"));
        Edit(dialog)->setPlainText(
            QStringLiteral("socks5://bob:***@127.0.0.5:1080\n"
                           "http://ann:new@127.0.0.6:8888"));
        Ok(dialog);
    });
    EXPECT_EQ(keyring.entries.at("ZARKEL_LOOKUP_EGRESS_PASSWORDS"),
              "socks5://bob:s3cret@127.0.0.5:1080\nhttp://ann:new@127.0.0.6:8888\n");
    Open([](QDialog& dialog) {
        Edit(dialog)->setPlainText(QStringLiteral("direct"));
        Ok(dialog);
    });
    EXPECT_FALSE(keyring.entries.contains("ZARKEL_LOOKUP_EGRESS_PASSWORDS"));
    EXPECT_EQ(ReadUserConfig(configPath).at("ZARKEL_LOOKUP_EGRESS"), "direct");
}

// Refused lines are named by number as they are typed (passwords hidden); an imported file
// replaces the text, and one too large is refused without touching it.
TEST_F(EgressListTest, BadLinesAreShownByNumberAndFilesImportBounded) {
    Open([this](QDialog& dialog) {
        auto* refusals = Find<QLabel>(dialog, "EgressRefusals");
        EXPECT_TRUE(refusals->isHidden());
        Edit(dialog)->setPlainText(
            QStringLiteral("direct\nsocks9://127.0.0.5:1\n# note\nhttp://u:topsecret@h:99999\n"
                           "bind:127.0.0.2, direct"));
        EXPECT_FALSE(refusals->isHidden());
        const QString text = refusals->text();
        EXPECT_TRUE(text.contains(ToQString("第 2 行"))) << text.toStdString();
        EXPECT_TRUE(text.contains(ToQString("第 4 行")));
        EXPECT_TRUE(text.contains(ToQString("第 5 行")));  // the repeated direct
        EXPECT_FALSE(text.contains(ToQString("第 1 行")));
        EXPECT_FALSE(text.contains(QStringLiteral("topsecret")));

        importPath = home.File("list.txt");
        ASSERT_TRUE(WriteWholeFile(importPath, "bind:127.0.0.2\nsocks5h://127.0.0.7:1080\n"));
        Find<QPushButton>(dialog, "EgressImportButton")->click();
        EXPECT_EQ(Edit(dialog)->toPlainText(),
                  QStringLiteral("bind:127.0.0.2\nsocks5h://127.0.0.7:1080\n"));
        EXPECT_TRUE(refusals->isHidden());
        ASSERT_TRUE(WriteWholeFile(importPath, std::string(kLargestEgressText + 1, '#')));
        Find<QPushButton>(dialog, "EgressImportButton")->click();
        EXPECT_EQ(Edit(dialog)->toPlainText(),
                  QStringLiteral("bind:127.0.0.2\nsocks5h://127.0.0.7:1080\n"));
        EXPECT_TRUE(refusals->text().contains(QStringLiteral("1 MiB")));
        Ok(dialog);
    });
}

// The check runs on a worker: its first row shows while it goes on, the dialog stays usable,
// and closing the dialog cancels it. It checks the list as typed, with the stored passwords.
TEST_F(EgressListTest, TheCheckFillsItsTableWhileTheDialogRunsAndClosingCancelsIt) {
    ASSERT_TRUE(WriteUserConfig(configPath, {{"ZARKEL_LOOKUP_EGRESS", "http://u@127.0.0.6:8888"}}));
    keyring.entries["ZARKEL_LOOKUP_EGRESS_PASSWORDS"] = "http://u:pw@127.0.0.6:8888\n";
    Open([this](QDialog& dialog) {
        Edit(dialog)->setPlainText(Edit(dialog)->toPlainText() +
                                   QStringLiteral("\nbind:127.0.0.3"));
        auto* table = Find<QTableWidget>(dialog, "EgressCheckTable");
        EXPECT_TRUE(table->isHidden());
        Find<QPushButton>(dialog, "EgressCheckButton")->click();
        EXPECT_FALSE(table->isHidden());
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("http://u@127.0.0.6:8888"));
        EXPECT_TRUE(
            QTest::qWaitFor([table] { return table->item(0, 1)->text() == ToQString("是"); }));
        const QStringList row = {table->item(0, 2)->text(), table->item(0, 3)->text(),
                                 table->item(0, 4)->text(), table->item(0, 5)->text()};
        EXPECT_EQ(row, (QStringList{QStringLiteral("12 ms"), ToQString("正常"), ToQString("验证页"),
                                    ToQString("无应答")}));
        EXPECT_EQ(table->item(1, 1)->text(), ToQString("检测中"));
        // Still answering: typing goes on while the check runs.
        EXPECT_FALSE(cancelled);
        Find<QDialogButtonBox>(dialog, "SettingsButtons")
            ->button(QDialogButtonBox::Cancel)
            ->click();
    });
    EXPECT_TRUE(cancelled);
    std::lock_guard lock(checkMutex);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].password, "pw");
    EXPECT_EQ(checked[1].DisplayName(), "bind:127.0.0.3");
}

// A list set by the environment is shown with its passwords hidden and cannot be edited; the
// stored list stays as it was.
TEST_F(EgressListTest, TheEnvironmentsListIsShownHiddenAndNotStored) {
    ASSERT_TRUE(WriteUserConfig(configPath, {{"ZARKEL_LOOKUP_EGRESS", "bind:127.0.0.2"}}));
    environment = {{"ZARKEL_LOOKUP_EGRESS", "direct,socks5://a:envpw@127.0.0.5:1080"}};
    Open([](QDialog& dialog) {
        EXPECT_TRUE(Edit(dialog)->isReadOnly());
        EXPECT_EQ(Edit(dialog)->toPlainText(),
                  QStringLiteral("direct,socks5://a:***@127.0.0.5:1080"));
        auto* note = Find<QLabel>(dialog, "OverrideNote_EGRESS");
        EXPECT_FALSE(note->isHidden());
        EXPECT_TRUE(note->text().contains(QStringLiteral("ZARKEL_LOOKUP_EGRESS")));
        Ok(dialog);
    });
    EXPECT_EQ(ReadUserConfig(configPath).at("ZARKEL_LOOKUP_EGRESS"), "bind:127.0.0.2");
    EXPECT_FALSE(keyring.entries.contains("ZARKEL_LOOKUP_EGRESS_PASSWORDS"));
}

}  // namespace
