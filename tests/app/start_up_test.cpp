#include "app/start_up.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "addresses/address_file.h"
#include "app/embedded_skin.h"
#include "app/skin.h"
#include "common/file_io.h"
#include "platform/qt_text.h"
#include "settings/config_file.h"
#include "support/dead_process.h"
#include "support/fakes.h"
#include "support/read_only_dir.h"
#include "support/temp_dir.h"
#include "ui/address_editor_controller.h"
#include "ui/editor_window.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;

// Finds the first visible top-level EditorWindow; returns null when none is shown, which InEditor
// turns into a test failure.
EditorWindow* VisibleEditor() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindow*>(widget);
        if (editor && editor->isVisible()) return editor;
    }
    return nullptr;
}

// The start-up as main() runs it, with a program directory, a working directory and a system
// directory of its own, and scripted message boxes.
class StartUpTest : public ::testing::Test {
  protected:
    // The application style sheet is global, so it is cleared before and after each test to keep
    // Skinned() from seeing a skin left by an earlier test.
    void SetUp() override { qApp->setStyleSheet(QString()); }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    // Runs the start-up to the first display of the main window. Every message box and the
    // editor's appearance are noted in `events`, with whether the main window was visible.
    void Start() {
        Skin skin(program.path(), system.path(), SkinLibraryImage(), SkinData());
        PrepareSkin(skin, work.path());
        auto* editor = new AddressEditorController(window, messages, addresses, settings);
        // The fake calls this as each box is shown; mainWindowSeen notes whether the window was
        // already visible then, which the missing-file test requires to stay false.
        messages.onShow = [this](const FakeMessageBox::Shown& shown) {
            events.push_back(shown.caption + ":" + shown.text);
            mainWindowSeen |= window.isVisible();
            // Only the reminder leads into the editor; the zero-delay timer runs InEditor from the
            // event loop after this callback returns, once the editor is among the top-level
            // widgets.
            if (shown.text == "您输入的网址请不要加 http:// ") {
                QTimer::singleShot(0, [this] { InEditor(); });
            }
        };
        RunStartUpCreation(window, skin, messages, *editor, addresses);
        window.show();
        events.push_back("main window");
    }

    void InEditor() {
        EditorWindow* editor = VisibleEditor();
        ASSERT_NE(editor, nullptr);
        events.push_back("editor");
        mainWindowSeen |= window.isVisible();
        // An empty typeInEditor closes the editor without saving, so the address file stays
        // absent.
        if (typeInEditor.empty()) {
            QTest::mouseClick(editor->CloseButton(), Qt::LeftButton);
            return;
        }
        QTest::keyClicks(editor->AddressEdit(), ToQString(typeInEditor));
        QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
    }

    Text Caption(const QLabel* label) const { return FromQString(label->text()); }

    void ExpectButtonsWaitingForARun() const {
        EXPECT_FALSE(window.StopButton()->isEnabled());
        EXPECT_FALSE(window.ExportButton()->isEnabled());
        EXPECT_FALSE(window.ClearListButton()->isEnabled());
        EXPECT_TRUE(window.StartButton()->isEnabled());
        EXPECT_TRUE(window.EditAddressesButton()->isEnabled());
    }

    // A skin counts as applied when the application holds a non-empty style sheet.
    bool Skinned() const { return !qApp->styleSheet().isEmpty(); }

    TempDir program;
    TempDir work;
    TempDir system;
    AddressFile addresses{program.path()};
    // The settings file lives in the temporary working directory, so no test reads or writes
    // settings outside it.
    UserSettings settings{QString::fromStdString(work.File("zarkel.conf"))};
    FakeMessageBox messages;
    MainWindow window;
    Text typeInEditor;
    std::vector<Text> events;
    bool mainWindowSeen = false;
};

const Text kMissing = "错误:没有检测到您的网址数据，请在弹开的窗口中输入";
// Events are noted as caption, colon, text; this caption ends in its own colon, hence the doubled
// one.
const Text kReminder = "信息：:您输入的网址请不要加 http:// ";

TEST_F(StartUpTest, MissingAddressFileLeadsThroughTheEditorFirst) {
    Start();
    // The editor is reached through two messages before the main window ever shows, and the first
    // is a plain OK box.
    EXPECT_EQ(events, (std::vector<Text>{kMissing, kReminder, "editor", "main window"}));
    EXPECT_FALSE(mainWindowSeen);
    EXPECT_EQ(messages.shown[0].style, MessageBoxRoutine::kOk);
    EXPECT_EQ(Caption(window.CountLabel()), "0");
    EXPECT_EQ(Caption(window.FileCheckLabel()), "文件不存在");
    EXPECT_FALSE(addresses.Exists());
    ExpectButtonsWaitingForARun();
    EXPECT_TRUE(Skinned());
}

TEST_F(StartUpTest, AddressesSavedInTheFirstEditorAreCounted) {
    typeInEditor = "a.com";
    Start();
    EXPECT_EQ(events, (std::vector<Text>{kMissing, kReminder, "editor",
                                         "信息：:保存成功,数据保存在本软件目录下的url.txt",
                                         "main window"}));
    // The editor saves exactly what was typed, with no line end added.
    EXPECT_EQ(ReadWholeFile(addresses.Path()), "a.com");
    EXPECT_EQ(Caption(window.CountLabel()), "1");
    // Noted before the editor ran, and never again.
    EXPECT_EQ(Caption(window.FileCheckLabel()), "文件不存在");
}

TEST_F(StartUpTest, PresentAddressFileNeedsNoMessage) {
    // A two-line file and an empty file both exist, so neither raises a message; the empty one
    // counts 0 hosts.
    for (const Text& bytes : {Text("a\r\nb\r\n"), Text()}) {
        ASSERT_TRUE(WriteWholeFile(addresses.Path(), bytes));
        Start();
        EXPECT_EQ(events, std::vector<Text>{"main window"});
        EXPECT_EQ(Caption(window.CountLabel()), bytes.empty() ? "0" : "2");
        EXPECT_EQ(Caption(window.FileCheckLabel()), "文件存在");
        ExpectButtonsWaitingForARun();
        events.clear();
    }
}

TEST_F(StartUpTest, LeftoversOfSavesCutShortAreRemoved) {
    ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a\r\n"));
    // A file named after the address file with a process id no longer alive and a sequence number
    // is what an interrupted save leaves; start-up removes it, and its extra host b is not
    // counted.
    const std::string stale = addresses.Path() + ".tmp-" + std::to_string(DeadProcessId()) + "-0";
    ASSERT_TRUE(WriteWholeFile(stale, "a\r\nb"));
    Start();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(Caption(window.CountLabel()), "1");
}

TEST_F(StartUpTest, SkinLibraryGoesToTheWorkingDirectory) {
    ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a\r\n"));
    Start();
    // The skin library is written byte for byte into the working directory, never beside the
    // program, while the address file is looked for only in the program directory.
    EXPECT_EQ(ReadWholeFile(work.File("jedata.dll")), SkinLibraryImage());
    EXPECT_FALSE(fs::exists(program.File("jedata.dll")));
    EXPECT_FALSE(fs::exists(work.File("url.txt")));
    EXPECT_EQ(Caption(window.CountLabel()), "1");
    EXPECT_TRUE(Skinned());
}

TEST_F(StartUpTest, UnwritableWorkingDirectoryStartsWithoutSkinOrMessage) {
    ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a\r\n"));
    // A file already under the library's name in a read-only working directory is not used: the
    // window starts unskinned and no message is shown about it.
    ASSERT_TRUE(WriteWholeFile(work.File("jedata.dll"), "planted, not the carried library"));
    {
        const ReadOnlyDir readOnly(work.path());
        Start();
    }
    EXPECT_EQ(events, std::vector<Text>{"main window"});
    EXPECT_FALSE(Skinned());
    EXPECT_EQ(Caption(window.CountLabel()), "1");
    ExpectButtonsWaitingForARun();
}

}  // namespace
