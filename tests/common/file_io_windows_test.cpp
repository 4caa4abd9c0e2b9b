/*
 * Tests the same file helpers on Windows, where a plain rename cannot replace an existing file.
 * Besides reads, whole writes and stale-temporary removal, it covers ReplacementFile, a temporary
 * that takes the target's place only on Commit. It also covers KeepFilePrivate, IsReadableFile and
 * CanCreateFileBeside.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace {

void Plant(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The id of a process that has ended: a console command run to its end.
DWORD EndedProcessId() {
    // A writable array, since CreateProcessW may change the command-line buffer it is given.
    wchar_t line[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Returns 0 when the process cannot be started; the caller asserts against that.
    if (!::CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        return 0;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Waiting for the process to end before closing its handles makes the returned id belong to a
    // process that has exited.
    return process.dwProcessId;
}

TEST(FileIoWindows, ReadsBytesAsTheyAreAndAFolderAsNothing) {
    TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir.File("missing")), "");
    EXPECT_EQ(ReadWholeFile(dir.path()), "");
    // A folder reads as empty and does not count as a readable file.
    EXPECT_FALSE(IsReadableFile(dir.path()));
    const std::string bytes("a\r\n\0\xFF\r", 6);
    Plant(dir.File("f"), bytes);
    EXPECT_EQ(ReadWholeFile(dir.File("f")), bytes);
    EXPECT_TRUE(IsReadableFile(dir.File("f")));
}

// Windows refuses a plain rename over an existing file: the replace must still happen, and a
// refused or failed write must leave the old file and no temporary behind.
TEST(FileIoWindows, WritesReplaceTheOldFileWhole) {
    TempDir dir;
    const auto path = dir.File("url.txt");
    ASSERT_TRUE(WriteWholeFile(path, "old"));
    ASSERT_TRUE(WriteWholeFile(path, "new\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "new\r\n");
    // A check that refuses makes the write fail and keeps the earlier contents.
    EXPECT_FALSE(WriteWholeFile(path, "refused", [](const std::string&) { return false; }));
    EXPECT_EQ(ReadWholeFile(path), "new\r\n");
    EXPECT_FALSE(WriteWholeFile(dir.File("no-folder/x"), "x"));
    // After the replacing, refused and failed writes, only the target is left.
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"url.txt"});
}

TEST(FileIoWindows, ReplacementFileTakesThePlaceOnlyWhenCommitted) {
    TempDir dir;
    const auto path = dir.File("a.xlsx");
    Plant(path, "old");
    {
        // Destroyed without Commit, the replacement is dropped and the target keeps its old bytes.
        ReplacementFile file(path);
        ASSERT_TRUE(file.ok());
        Plant(file.name(), "dropped");
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    ReplacementFile file(path);
    ASSERT_TRUE(file.ok());
    Plant(file.name(), "new");
    // Commit moves the temporary over the existing target.
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.xlsx"});
}

TEST(FileIoWindows, StaleTemporariesOfEndedProcessesGo) {
    TempDir dir;
    const DWORD ended = EndedProcessId();
    ASSERT_NE(ended, 0u);
    const std::string dead = std::to_string(ended);
    const std::string live = std::to_string(::GetCurrentProcessId());
    Plant(dir.File("url.txt.tmp-" + dead + "-0"), "x");
    Plant(dir.File("url.txt.tmp-" + live + "-1"), "x");
    Plant(dir.File("other.txt.tmp-" + dead + "-2"), "x");
    // Only url.txt's leftover of the ended process goes. The running process's leftover and
    // other.txt's stay.
    RemoveStaleTemporaries(dir.File("url.txt"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"url.txt.tmp-" + live + "-1",
                                                        "other.txt.tmp-" + dead + "-2"}));
    // Folder-wide removal also takes other.txt's leftover, but not the running process's.
    RemoveStaleTemporariesIn(dir.path());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"url.txt.tmp-" + live + "-1"});
}

TEST(FileIoWindows, PrivateFileIsMadeWhenAsked) {
    TempDir dir;
    // With true, a missing file is made and becomes readable. With false, a missing path or a
    // folder gives false.
    EXPECT_TRUE(KeepFilePrivate(dir.File("zarkel.conf"), true));
    EXPECT_TRUE(IsReadableFile(dir.File("zarkel.conf")));
    EXPECT_FALSE(KeepFilePrivate(dir.File("missing"), false));
    EXPECT_FALSE(KeepFilePrivate(dir.path(), false));
    // A file can be created at a path in an existing folder, but not at a path that is itself a
    // folder.
    EXPECT_TRUE(CanCreateFileBeside(dir.File("new.txt")));
    EXPECT_FALSE(CanCreateFileBeside(dir.path()));
}

}  // namespace
