/*
 * Tests EditorWindow, a frameless, application-modal dialog that edits the address list url.txt,
 * and OpenAddressEditor, which shows a reminder before opening that dialog. EditorFixture plants
 * raw bytes in a temporary directory, builds an editor on them and records the count text each
 * time the editor calls back. The tests drive it with QTest keys and clicks, then compare the
 * shown lines, SaveBytes and the bytes on disk. FakeMessageBox records every message shown and
 * hands back queued answers and ticks in order, so a test can play the user's side of each
 * question.
 */
#include "ui/editor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/file_io.h"
#include "platform/qt_text.h"
#include "settings/config_file.h"
#include "support/fakes.h"
#include "support/read_only_dir.h"
#include "support/temp_dir.h"

namespace {

// Expected text of the confirmation that follows a successful save; the load round-trip test
// compares the first recorded message with it.
const Text kSaved = "保存成功,数据保存在本软件目录下的url.txt";

// Writes in binary mode so CR LF, lone CR and zero bytes reach the file as given; the temporary
// stream closes at the end of the statement, so the file is complete before any editor reads it.
void Plant(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// url.txt in a temporary directory, an editor on it and a record of count refreshes.
struct EditorFixture {
    // A null pointer leaves the directory without url.txt, which gives the empty-box start; with
    // bytes, the file is planted before the editor is built so that the editor loads it.
    explicit EditorFixture(const std::string* bytes) {
        if (bytes) Plant(file.Path(), *bytes);
        // The callback reads CountText at the moment it is called, so each entry is the count
        // after that save, e.g. "2" after saving "a\r\nb".
        editor = std::make_unique<EditorWindow>(messages, file,
                                                [this] { counts.push_back(file.CountText()); });
        editor->show();
    }

    // Ctrl+End first puts the cursor at the end of the document, so typed keys always append; on
    // "a\r\n", typing "b" yields "a\r\nb".
    void Type(const QString& keys) {
        QTest::keyClick(edit(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit(), keys);
    }
    void Enter() { QTest::keyClick(edit(), Qt::Key_Return); }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QPlainTextEdit* edit() const { return editor->AddressEdit(); }
    // The shown lines, each turned back into bytes.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (auto b = edit()->document()->begin(); b.isValid(); b = b.next()) {
            lines.push_back(FromQString(b.text()));
        }
        return lines;
    }

    // Member order matters: dir is built before file, which takes its path, and editor is declared
    // last so it is destroyed first, while file and dir still exist.
    TempDir dir;
    AddressFile file{dir.path()};
    FakeMessageBox messages;
    std::vector<Text> counts;
    std::unique_ptr<EditorWindow> editor;
};

// The size is fixed at 375x492 and the window is centred on the primary screen with integer
// division; on a 1920x1080 screen that gives (772, 294). The four buttons are stacked 32 pixels
// apart, starting at y 362.
TEST(EditorWindow, WindowAndControls) {
    FakeMessageBox messages;
    TempDir dir;
    const AddressFile file(dir.path());
    EditorWindow editor(messages, file, {});
    EXPECT_EQ(editor.size(), QSize(375, 492));
    EXPECT_TRUE(editor.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(FromQString(editor.windowTitle()), "url编辑器");
    EXPECT_EQ(editor.windowModality(), Qt::ApplicationModal);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(editor.pos(), QPoint((screen.width() - 375) / 2, (screen.height() - 492) / 2));

    struct Control {
        const char* name;
        QRect geometry;
        Text caption;
    };
    const Control buttons[] = {
        {"EditorSaveButton", {0, 362, 375, 32}, "保存数据"},
        {"EditorDedupeButton", {0, 394, 375, 32}, "去重复"},
        {"EditorClearButton", {0, 426, 375, 32}, "清空内容"},
        {"EditorCloseButton", {0, 458, 375, 32}, "关闭"},
    };
    for (const auto& b : buttons) {
        auto* button = editor.findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->geometry(), b.geometry) << b.name;
        EXPECT_EQ(FromQString(button->text()), b.caption) << b.name;
    }
    auto* edit = editor.findChild<QPlainTextEdit*>(QStringLiteral("AddressEdit"));
    ASSERT_EQ(edit, editor.AddressEdit());
    EXPECT_EQ(edit->geometry(), QRect(0, 0, 376, 367));
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->maximumBlockCount(), 0);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(messages.shown.empty());  // the reminder belongs to opening, not to building
}

// Each case plants bytes, checks the shown lines, then saves without editing: the file must come
// back byte for byte, one OK message appears, the count callback runs once and the dialog closes
// as Accepted.
TEST(EditorWindow, LoadShowsTheFileAndAnUnchangedSaveWritesItBack) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF at the end", "a\r\nb\r\n", {"a", "b", ""}},
        {"no CR LF at the end", "a\r\nb", {"a", "b"}},
        {"lone LF", "a\nb\r\nc", {"a", "b", "c"}},
        {"invalid GB18030", "\xFF\x80x\r\n\xB0\r\n\xD6", {"\xFF\x80x", "\xB0", "\xD6"}},
        {"zero byte", std::string("a\r\n\0tail", 8), {"a", ""}},
        {"chinese", "\xD6\xD0\xCE\xC4.com\r\n", {"\xD6\xD0\xCE\xC4.com", ""}},
    };
    // A new fixture for every case, so the recorded messages and counts start empty each time.
    for (const auto& c : cases) {
        EditorFixture f(&c.bytes);
        EXPECT_EQ(f.Lines(), c.lines) << c.what;

        f.Click(f.editor->SaveButton());
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.bytes) << c.what;
        ASSERT_EQ(f.messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(f.messages.shown[0].text, kSaved);
        EXPECT_EQ(f.messages.shown[0].style, MessageBoxRoutine::kOk);
        EXPECT_EQ(f.messages.shown[0].caption, "信息：");
        EXPECT_EQ(f.counts.size(), 1u) << c.what;
        EXPECT_FALSE(f.editor->isVisible()) << c.what;
        EXPECT_EQ(f.editor->result(), QDialog::Accepted);
    }
}

// With no file, typing a, Enter, b gives two lines, which are saved joined by CR LF; the trailing
// Enter adds a final CR LF. Both variants count "2".
TEST(EditorWindow, EditedTextIsSavedWithCrLfAndCounted) {
    struct Case {
        bool trailingEnter;
        std::string file;
    };
    for (const Case& c : {Case{false, "a\r\nb"}, Case{true, "a\r\nb\r\n"}}) {
        EditorFixture f(nullptr);
        EXPECT_EQ(f.Lines(), std::vector<std::string>{""});  // no file: an empty box
        f.Type(QStringLiteral("a"));
        f.Enter();
        f.Type(QStringLiteral("b"));
        if (c.trailingEnter) f.Enter();
        f.Click(f.editor->SaveButton());
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.file);
        EXPECT_EQ(f.counts, std::vector<Text>{"2"});
    }

    // An edit keeps the untouched invalid bytes and turns every line break into the file's
    // first one.
    const std::string bytes = "\xFF\x80x\nq\r\n";
    EditorFixture f(&bytes);
    f.Type(QStringLiteral("z"));
    f.Click(f.editor->SaveButton());
    // Traced: the first break in the file is LF, so the CR LF after q is written as LF and the
    // typed z follows it.
    EXPECT_EQ(ReadWholeFile(f.file.Path()), "\xFF\x80x\nq\nz");
}

// Each kind of list shows as its text; unchanged it saves byte for byte, edited it keeps the
// file's encoding, byte order mark and line end.
TEST(EditorWindow, EveryKindOfListRoundTrips) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;  // as code page 936
        std::string edited;              // after typing "é中" at the end
    };
    // The two typed strings are the expected bytes of the inserted text when the file is written
    // back as UTF-8 and as code page 936.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string typedUtf8 = "\xC3\xA9\xE4\xB8\xAD";
    const std::string typed936 = "\xA8\xA6\xD6\xD0";
    const Case cases[] = {
        {"CR LF", "\xD6\xD0.a\r\nb\r\n", {"\xD6\xD0.a", "b", ""}, "\xD6\xD0.a\r\nb\r\n" + typed936},
        {"LF", "a\nb\n", {"a", "b", ""}, "a\nb\n" + typed936},
        {"CR", "a\rb\r", {"a", "b", ""}, "a\rb\r" + typed936},
        {"mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}, "a\nb\nc\nd" + typed936},
        {"BOM",
         bom + "a\r\n\xE4\xB8\xAD\r\n",
         {"a", "\xD6\xD0", ""},
         bom + "a\r\n\xE4\xB8\xAD\r\n" + typedUtf8},
        {"BOM alone", bom, {""}, bom + typedUtf8},
        {"UTF-8 without BOM",
         "\xE4\xB8\xAD.a\nb",
         {"\xD6\xD0.a", "b"},
         "\xE4\xB8\xAD.a\nb" + typedUtf8},
        {"code page 936",
         "\xD6\xD0\xCE\xC4\n",
         {"\xD6\xD0\xCE\xC4", ""},
         "\xD6\xD0\xCE\xC4\n" + typed936},
        {"invalid bytes", "\xFF\x80x\nq\n", {"\xFF\x80x", "q", ""}, "\xFF\x80x\nq\n" + typed936},
        {"BOM with invalid UTF-8",
         bom + "a\xFF\n",
         {"a\x84\x31\xA4\x37", ""},
         bom + "a\xEF\xBF\xBD\n" + typedUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            EditorFixture f(&c.bytes);
            EXPECT_EQ(f.Lines(), c.lines);
            // Loading alone must not count as an edit.
            EXPECT_FALSE(f.editor->HasUnsavedEdits());
            f.Click(f.editor->SaveButton());
            EXPECT_EQ(ReadWholeFile(f.file.Path()), c.bytes);
        }
        EditorFixture f(&c.bytes);
        f.edit()->moveCursor(QTextCursor::End);
        // insertPlainText puts the text straight at the end, after moveCursor, without going
        // through key events.
        f.edit()->insertPlainText(QString::fromUtf8("\xC3\xA9\xE4\xB8\xAD"));
        f.Click(f.editor->SaveButton());
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.edited);
    }
}

// Comparison is exact, so "Abc" and "abc" both stay and "a " differs from "a". Every kept line
// ends with a line break, including the last ("bc\r\nabc" becomes "bc\r\nabc\r\n"), and an empty
// file stays empty.
TEST(EditorWindow, Dedupe) {
    struct Case {
        std::string file;
        std::string shown;
    };
    const Case cases[] = {
        {"abc\r\nbc\r\nxy\r\nabc", "abc\r\nbc\r\nxy\r\n"},
        {"bc\r\nabc", "bc\r\nabc\r\n"},
        {"Abc\r\nabc", "Abc\r\nabc\r\n"},
        {"a \r\na\r\na \r\n", "a \r\na\r\n"},
        {"\r\na\r\n\r\nb\r\n", "\r\na\r\nb\r\n"},
        {"a\r\n\r\nb", "a\r\nb\r\n"},
        {"", ""},
        // Invalid bytes come through untouched; every line ends as the file's first one.
        {"x\ny\r\n\xFF\x80\r\nx\ny", "x\ny\n\xFF\x80\n"},
        {"x\ry\r\n\xFF\x80\r\nx\ny", "x\ry\r\xFF\x80\r"},
    };
    for (const auto& c : cases) {
        EditorFixture f(&c.file);
        f.Click(f.editor->DedupeButton());
        // SaveBytes gives the bytes a save would write, so the result can be checked before the
        // file is touched.
        EXPECT_EQ(f.editor->SaveBytes(), c.shown) << c.file;
        f.Click(f.editor->DedupeButton());  // a second press changes nothing
        EXPECT_EQ(f.editor->SaveBytes(), c.shown) << c.file;
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.file) << "not saved by de-duplicating";
        f.Click(f.editor->SaveButton());
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.shown) << c.file;
    }
}

// Clearing must drop the earlier lines for good: a later de-duplication yields "" rather than
// bringing back "a" and "b", and after typing "c" it yields only "c\r\n", using the CR LF that the
// file's first break had.
TEST(EditorWindow, NothingComesBackAfterClearOrDelete) {
    const std::string bytes = "a\r\nb\r\na";
    EditorFixture f(&bytes);
    f.Click(f.editor->DedupeButton());
    f.Click(f.editor->ClearButton());
    EXPECT_TRUE(f.edit()->toPlainText().isEmpty());
    f.Click(f.editor->DedupeButton());
    EXPECT_EQ(f.editor->SaveBytes(), "");

    f.Type(QStringLiteral("c"));
    f.Click(f.editor->DedupeButton());
    EXPECT_EQ(f.editor->SaveBytes(), "c\r\n");
    EXPECT_EQ(ReadWholeFile(f.file.Path()), bytes);  // clearing does not touch the file
}

// Saving an empty box truncates url.txt to zero bytes rather than deleting it, and the count
// callback reports "0".
TEST(EditorWindow, EmptySaveLeavesAnEmptyFile) {
    const std::string bytes = "a\r\nb\r\n";
    EditorFixture f(&bytes);
    f.Click(f.editor->ClearButton());
    f.Click(f.editor->SaveButton());
    EXPECT_TRUE(f.file.Exists());
    EXPECT_EQ(std::filesystem::file_size(f.file.Path()), 0u);
    EXPECT_EQ(f.counts, std::vector<Text>{"0"});
}

// Closing asks only when a save would change url.txt; 保存 saves and closes, 不保存 closes, 取消
// (or Esc on the question) keeps the editor open with its text. The desktop's own close asks
// the same. Esc on the editor never closes it.
TEST(EditorWindow, CloseWithUnsavedEditsAsksWhetherToSave) {
    // answer is what the fake box returns to the question; asked says whether the question must
    // appear, staysOpen whether the editor is still visible afterwards, and fileAfter and counts
    // give the expected disk state and callback record.
    struct Case {
        const char* name;
        std::string file;
        std::function<void(EditorFixture&)> edit;
        bool byDesktop;  // Alt+F4 instead of the close button
        int answer;
        bool asked;
        bool staysOpen;
        std::string fileAfter;
        std::vector<Text> counts;
    };
    const auto typeB = [](EditorFixture& f) { f.Type(QStringLiteral("b")); };
    const auto dedupe = [](EditorFixture& f) { f.Click(f.editor->DedupeButton()); };
    const auto clear = [](EditorFixture& f) { f.Click(f.editor->ClearButton()); };
    const auto nothing = [](EditorFixture&) {};
    const int save = MessageBoxRoutine::kResultOk;
    const int discard = MessageBoxRoutine::kResultDiscard;
    const int cancel = MessageBoxRoutine::kResultCancel;
    const Case cases[] = {
        {"unchanged", "a\r\n", nothing, false, save, false, false, "a\r\n", {}},
        {"de-duplicated to the same text", "a\r\n", dedupe, false, save, false, false, "a\r\n", {}},
        {"typed, 保存", "a\r\n", typeB, false, save, true, false, "a\r\nb", {"2"}},
        {"typed, 不保存", "a\r\n", typeB, false, discard, true, false, "a\r\n", {}},
        {"typed, 取消", "a\r\n", typeB, false, cancel, true, true, "a\r\n", {}},
        {"de-duplicated, 不保存",
         "a\r\na\r\n",
         dedupe,
         false,
         discard,
         true,
         false,
         "a\r\na\r\n",
         {}},
        {"cleared, 保存", "a\r\n", clear, false, save, true, false, "", {"0"}},
        {"typed, desktop close, 取消", "a\r\n", typeB, true, cancel, true, true, "a\r\n", {}},
        {"typed, desktop close, 不保存", "a\r\n", typeB, true, discard, true, false, "a\r\n", {}},
        {"typed, desktop close, 保存", "a\r\n", typeB, true, save, true, false, "a\r\nb", {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(&c.file);
        c.edit(f);
        // The Escape press comes before the close so each case also checks that it leaves the
        // editor up; shownText is then kept to prove that 取消 preserves the text.
        QTest::keyClick(f.edit(), Qt::Key_Escape);
        EXPECT_TRUE(f.editor->isVisible());
        const QString shownText = f.edit()->toPlainText();
        // Queued only now, so the single answer is consumed by the close question and not by
        // anything earlier.
        f.messages.answers = {c.answer};
        if (c.byDesktop) {
            // close() goes through the window's close event, the same route a desktop close takes.
            f.editor->close();
        } else {
            f.Click(f.editor->CloseButton());
        }
        EXPECT_EQ(f.editor->isVisible(), c.staysOpen);
        EXPECT_EQ(ReadWholeFile(f.file.Path()), c.fileAfter);
        EXPECT_EQ(f.counts, c.counts);
        if (c.asked) {
            ASSERT_FALSE(f.messages.shown.empty());
            const auto& question = f.messages.shown.front();
            EXPECT_EQ(question.text, "网址已修改，是否保存到本软件目录下的url.txt？");
            EXPECT_EQ(question.style, MessageBoxRoutine::kSaveDiscardCancel);
            EXPECT_EQ(question.caption, "信息：");
        } else {
            EXPECT_TRUE(f.messages.shown.empty());
        }
        if (c.staysOpen) {
            EXPECT_EQ(f.edit()->toPlainText(), shownText);
        }
    }
}

// The read-only guard lasts only for the first save; when its scope ends the directory is writable
// again, so the second click can succeed with the same text.
TEST(EditorWindow, FailedSaveKeepsTheEditorOpen) {
    const std::string bytes = "a\r\n";
    EditorFixture f(&bytes);
    f.Type(QStringLiteral("b"));
    {
        const ReadOnlyDir readOnly(f.dir.path());
        f.Click(f.editor->SaveButton());
    }
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0].text, "保存失败，无法写入本软件目录下的url.txt");
    EXPECT_EQ(f.messages.shown[0].caption, "错误");
    EXPECT_TRUE(f.editor->isVisible());
    EXPECT_EQ(f.editor->SaveBytes(), "a\r\nb");
    EXPECT_EQ(ReadWholeFile(f.file.Path()), bytes);
    EXPECT_TRUE(f.counts.empty());
    // Exactly one entry, url.txt, remains in the directory, so the failed save left no other file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()), {}), 1);

    // Writable again, the same text saves.
    f.Click(f.editor->SaveButton());
    EXPECT_EQ(ReadWholeFile(f.file.Path()), "a\r\nb");
}

// Returns the first visible top-level EditorWindow, or null; the OpenAddressEditor tests have no
// other handle on the dialog that call creates.
EditorWindow* VisibleEditor() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindow*>(widget);
        if (editor && editor->isVisible()) return editor;
    }
    return nullptr;
}

TEST(OpenAddressEditor, RemindsThenBlocksOtherWindowsUntilClosed) {
    TempDir dir;
    const AddressFile file(dir.path());
    Plant(file.Path(), "a\r\n");
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("x"), &other);
    button->setGeometry(0, 0, 80, 30);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint inButton = button->geometry().center();

    FakeMessageBox messages;
    std::vector<std::string> events;
    messages.onShow = [&](const FakeMessageBox::Shown& shown) {
        events.push_back(shown.text);
        EXPECT_EQ(VisibleEditor(), nullptr) << "the editor is not up yet";
    };
    bool sawEditor = false;
    // Queued before OpenAddressEditor is called, the zero-delay timer fires inside the editor's
    // modal loop, after the reminder. It clicks and presses Space on the other window, expects no
    // click to arrive while the editor is up, then closes the editor so that the blocking call
    // returns.
    QTimer::singleShot(0, [&] {
        EditorWindow* editor = VisibleEditor();
        ASSERT_NE(editor, nullptr);
        sawEditor = true;
        events.push_back("editor");
        // The file holds "a\r\n"; the plain text joins blocks with "\n" and ends with the empty
        // last block, so it reads "a\n".
        EXPECT_EQ(FromQString(editor->AddressEdit()->toPlainText()), "a\n");
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, inButton);
        QTest::keyClick(other.windowHandle(), Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(clicks, 0);
        QTest::mouseClick(editor->CloseButton(), Qt::LeftButton);
    });
    // The settings file sits in the temporary directory, so no earlier tick can suppress the
    // reminder.
    UserSettings settings(QString::fromStdString(dir.File("zarkel.conf")));
    OpenAddressEditor(messages, file, settings, {});
    EXPECT_TRUE(sawEditor);
    // The reminder is recorded before the editor appears, which is the order this test requires.
    EXPECT_EQ(events, (std::vector<std::string>{"您输入的网址请不要加 http:// ", "editor"}));
    EXPECT_EQ(messages.shown[0].style, MessageBoxRoutine::kOk);
    EXPECT_EQ(messages.shown[0].caption, "信息：");
    EXPECT_EQ(messages.shown[0].tick, "不再提示");

    // Closed again, the other window takes input as before.
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, inButton);
    EXPECT_EQ(clicks, 1);
}

// The reminder comes at every opening until its "不再提示" is ticked; the tick is kept in the
// user's settings file, so a later run of the program remembers it too.
TEST(OpenAddressEditor, ReminderStopsOnceItsTickIsTicked) {
    TempDir dir;
    const AddressFile file(dir.path());
    const QString settingsFile = QString::fromStdString(dir.File("config/zarkel.conf"));
    FakeMessageBox messages;
    // Each opening queues a close click for when the editor is up; if no editor is visible the
    // timer does nothing.
    const auto openAndClose = [&](UserSettings& settings) {
        QTimer::singleShot(0, [] {
            if (EditorWindow* editor = VisibleEditor()) editor->CloseButton()->click();
        });
        OpenAddressEditor(messages, file, settings, {});
    };
    UserSettings settings(settingsFile);
    // ticks supplies the tick-box state the fake returns for the next reminder: unticked once (one
    // message), then ticked (two), and after that no reminder, so the count stays at 2.
    messages.ticks = {false};
    openAndClose(settings);
    EXPECT_EQ(messages.shown.size(), 1u);
    messages.ticks = {true};
    openAndClose(settings);
    EXPECT_EQ(messages.shown.size(), 2u);
    openAndClose(settings);
    EXPECT_EQ(messages.shown.size(), 2u);

    // A fresh UserSettings read from the same file still suppresses the reminder, which shows that
    // the tick was written to disk.
    UserSettings nextRun(settingsFile);
    openAndClose(nextRun);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(VisibleEditor(), nullptr);
}

}  // namespace
