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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>
#include <map>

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

}  // namespace
