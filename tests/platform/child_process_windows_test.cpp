/*
 * Tests ChildProcess on Windows by starting a helper program found beside this executable. The
 * tests check that the helper answers on its link, inherits this process's environment and
 * standard error, and ends when the object is destroyed. Each start passes an extra environment
 * entry and, when a link is wanted, the option naming it. The helper reports the variable's value
 * as a line, or "(unset)". ProcessRuns checks a process id from outside the object.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/file_io.h"
#include "platform/net/child_process.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

// test_link_child.exe lies beside this test program.
std::string LinkChild() {
    char path[MAX_PATH];
    // With a null module, GetModuleFileNameA gives this executable's path; its length excludes the
    // terminator, and the directory part is kept up to and including the last separator.
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1) + "test_link_child.exe";
}

bool ProcessRuns(int id) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended; OpenProcess
    // returning null also counts as not running.
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

TEST(ChildProcessWindows, TheChildSpeaksOnItsLinkAndEndsWithTheObject) {
    ::SetEnvironmentVariableA("ZARKEL_TEST_VALUE", nullptr);
    auto child = ChildProcess::Start(LinkChild(), {}, {"ZARKEL_TEST_VALUE=a b"}, "--parent-fd");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ReadLine(milliseconds(20000)), "a b");
    EXPECT_TRUE(child->Running());
    EXPECT_TRUE(child->Responds(milliseconds(20000)));
    const int id = child->Id();
    EXPECT_TRUE(ProcessRuns(id));
    // Destroying the object must end the child, so the id no longer names a running process.
    child.reset();
    EXPECT_FALSE(ProcessRuns(id));
}

// What the child writes to its standard error reaches the file this process's goes to.
TEST(ChildProcessWindows, TheChildSharesThisProcesssStandardError) {
    TempDir dir;
    const std::string log = dir.File("stderr.txt");
    const HANDLE file = ::CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    auto child =
        ChildProcess::Start(LinkChild(), {}, {"ZARKEL_TEST_STDERR=cannot listen"}, "--parent-fd");
    ::SetStdHandle(STD_ERROR_HANDLE, own);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ReadLine(milliseconds(20000)), "(unset)");  // written after its complaint
    child.reset();
    ::CloseHandle(file);
    EXPECT_EQ(ReadWholeFile(log), "cannot listen");
}

TEST(ChildProcessWindows, AVariableThisProcessSetsIsNotReplaced) {
    ::SetEnvironmentVariableA("ZARKEL_TEST_VALUE", "mine");
    auto child = ChildProcess::Start(LinkChild(), {}, {"ZARKEL_TEST_VALUE=extra"}, "--parent-fd");
    ::SetEnvironmentVariableA("ZARKEL_TEST_VALUE", nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ReadLine(milliseconds(20000)), "mine");
}

TEST(ChildProcessWindows, AChildThatEndsIsSeenGone) {
    // Without the option the child finds no link and ends at once.
    auto child = ChildProcess::Start(LinkChild(), {}, {});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ReadLine(milliseconds(20000)), std::nullopt);
    EXPECT_FALSE(child->Running());
    EXPECT_FALSE(child->Responds(milliseconds(1000)));
}

TEST(ChildProcessWindows, AMissingProgramIsNoChild) {
    EXPECT_EQ(ChildProcess::Start(LinkChild() + ".missing", {}, {}), nullptr);
}

}  // namespace
