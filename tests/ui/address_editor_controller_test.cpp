/*
 * Drives the address editor from the main window, with real clicks and keys, and checks what the
 * file and the count label hold afterwards. The fixture sets the count label to "stale", so each
 * test can see whether the label was refreshed and when. The messages the controller shows go to a
 * FakeMessageBox whose answers each test scripts in advance.
 */
#include "ui/address_editor_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "platform/qt_text.h"
#include "settings/config_file.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/editor_window.h"
#include "ui/main_window.h"

namespace {

// Top-level widgets include hidden ones, so only a visible editor counts as open.
EditorWindow* VisibleEditor() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindow*>(widget);
        if (editor && editor->isVisible()) return editor;
    }
    return nullptr;
}

class AddressEditorControllerTest : public ::testing::Test {
  protected:
    AddressEditorControllerTest() {
        // Every member the controller is given is declared before the constructor body runs, so
        // the references it receives are already built.
        new AddressEditorController(window, messages, addresses, settings);
        window.CountLabel()->setText(QStringLiteral("stale"));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Presses EditAddressesButton; `inEditor` runs once the editor is up and must close it.
    void EditAddresses(const std::function<void(EditorWindow&)>& inEditor) {
        bool ran = false;
        // The editor runs its own event loop inside the click, so the queued callback fires while
        // the editor is up and mouseClick returns only once the editor has closed; `ran` shows
        // that it did.
        QTimer::singleShot(0, [&] {
            EditorWindow* editor = VisibleEditor();
            // A failed ASSERT here returns from this lambda only, not from the test.
            ASSERT_NE(editor, nullptr);
            ran = true;
            inEditor(*editor);
        });
        QTest::mouseClick(window.EditAddressesButton(), Qt::LeftButton);
        EXPECT_TRUE(ran);
        EXPECT_EQ(VisibleEditor(), nullptr);
    }

    Text Count() const { return FromQString(window.CountLabel()->text()); }

    TempDir dir;
    AddressFile addresses{dir.path()};
    UserSettings settings{QString::fromStdString(dir.File("zarkel.conf"))};
    FakeMessageBox messages;
    MainWindow window;
};

TEST_F(AddressEditorControllerTest, CloseLeavesTheFileAndRefreshesTheCount) {
    // Two CRLF lines, so a refreshed count reads "2".
    ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a\r\nb\r\n"));
    // OK on the reminder, 不保存 on the question when closing.
    messages.answers = {MessageBoxRoutine::kResultOk, MessageBoxRoutine::kResultDiscard};
    EditAddresses([](EditorWindow& editor) {
        QTest::keyClicks(editor.AddressEdit(), QStringLiteral("x"));
        QTest::keyClick(editor.AddressEdit(), Qt::Key_Return);
        // The first answer clears the reminder and the second discards the typed "x", so the file
        // must stay as it was written.
        QTest::mouseClick(editor.CloseButton(), Qt::LeftButton);
    });
    EXPECT_EQ(ReadWholeFile(addresses.Path()), "a\r\nb\r\n");
    EXPECT_EQ(Count(), "2");
}

TEST_F(AddressEditorControllerTest, SaveRefreshesTheCount) {
    Text countAtSuccess;
    // Runs on each message shown; the last assignment comes from the success message, the second
    // of the two.
    messages.onShow = [&](const FakeMessageBox::Shown&) { countAtSuccess = Count(); };
    EditAddresses([](EditorWindow& editor) {
        QTest::keyClicks(editor.AddressEdit(), QStringLiteral("a"));
        QTest::keyClick(editor.AddressEdit(), Qt::Key_Return);
        QTest::keyClicks(editor.AddressEdit(), QStringLiteral("b"));
        // No Return after "b", so the saved text ends without a line break: "a\r\nb".
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
    });
    EXPECT_EQ(ReadWholeFile(addresses.Path()), "a\r\nb");
    EXPECT_EQ(Count(), "2");
    ASSERT_EQ(messages.shown.size(), 2u);  // the reminder, then the success
    // The label still read "stale" when the success message showed, so the count is refreshed only
    // after it.
    EXPECT_EQ(countAtSuccess, "stale");    // the count follows the message
}

TEST_F(AddressEditorControllerTest, MainWindowTakesNoInputWhileTheEditorIsOpen) {
    int clicks = 0;
    QObject::connect(window.UpgradeButton(), &QPushButton::clicked, [&] { ++clicks; });
    QPushButton* upgrade = window.UpgradeButton();
    // The button's centre in window coordinates, so the same click can go through the window's
    // handle.
    const QPoint inUpgrade = upgrade->mapTo(&window, upgrade->rect().center());
    EditAddresses([&](EditorWindow& editor) {
        // Sent to the main window while the editor is open: the click must not reach the button,
        // and Escape must not close the window.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inUpgrade);
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(window.isVisible());
        QTest::mouseClick(editor.CloseButton(), Qt::LeftButton);
    });
    // Repeating the click once the editor has closed proves that the point does hit the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inUpgrade);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
