/*
 * Checks on Windows that AttachSkinLibrary loads a skin library only when the file's bytes match
 * the expected image, and then hands that library the skin text. A stub library beside the test
 * program stores the skin it receives in an environment variable, which SkinSeen reads back; the
 * variable is cleared before each attach, so a call that never reached the stub reads as empty.
 * Other cases use a bare file name, a text file and the test program itself, which has no skin
 * export.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "platform/desktop/skin_loader.h"
#include "support/temp_dir.h"

namespace {

// Joins the name onto the folder of the running executable; an empty name gives the executable's
// own path.
std::string BesideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path, length);
    return name.empty() ? self : self.substr(0, self.find_last_of("\\/") + 1) + name;
}

std::string SkinSeen() {
    char value[64] = {};
    const DWORD length = ::GetEnvironmentVariableA("ZARKEL_SKIN_SEEN", value, sizeof value);
    // An unset variable, or one too long for the 64-byte buffer, gives an empty string.
    return length < sizeof value ? std::string(value, length) : std::string();
}

TEST(AttachSkinLibraryWindows, OnlyTheExpectedBytesAreLoadedAndGetTheSkin) {
    const std::string library = BesideThisProgram("test_skin_stub.dll");
    const std::string image = ReadWholeFile(library);
    ASSERT_FALSE(image.empty());
    ::SetEnvironmentVariableA("ZARKEL_SKIN_SEEN", nullptr);
    // One extra byte makes the expected image differ from the file, so nothing is loaded and the
    // stub sees no skin.
    EXPECT_FALSE(AttachSkinLibrary(library, image + "x", ".SHEa", 0, 0, 0));
    EXPECT_EQ(SkinSeen(), "");
    EXPECT_TRUE(AttachSkinLibrary(library, image, ".SHEa", 0, 0, 0));
    EXPECT_EQ(SkinSeen(), ".SHEa");
}

// A bare name is the file in the current folder, never one of the same name that the loader
// would find first beside the program.
TEST(AttachSkinLibraryWindows, ABareNameLoadsTheFileThatWasCompared) {
    const std::string image = ReadWholeFile(BesideThisProgram("test_skin_stub.dll"));
    ASSERT_FALSE(image.empty());
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("twin_skin.dll"), image));
    const std::string beside = BesideThisProgram("twin_skin.dll");
    // A file of the same name beside the program that is not a library, so the attach would fail
    // if this file were loaded instead.
    ASSERT_TRUE(WriteWholeFile(beside, "not a library"));
    char before[MAX_PATH * 4];
    const DWORD length = ::GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(length > 0 && length < sizeof before);
    // The bare name is taken against this temporary folder, where the matching copy lies.
    ASSERT_TRUE(::SetCurrentDirectoryA(dir.path().c_str()));
    ::SetEnvironmentVariableA("ZARKEL_SKIN_SEEN", nullptr);
    const bool attached = AttachSkinLibrary("twin_skin.dll", image, ".SHEb", 0, 0, 0);
    ::SetCurrentDirectoryA(before);
    ::DeleteFileA(beside.c_str());
    EXPECT_TRUE(attached);
    EXPECT_EQ(SkinSeen(), ".SHEb");
}

// Files that are what the caller expects byte for byte, yet give no skin.
TEST(AttachSkinLibraryWindows, FailsQuietlyWithoutTheExport) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("text.dll"), "not a library"));
    // The running executable has the right bytes and loads, but it lacks the export.
    for (const std::string& path : {dir.File("text.dll"), BesideThisProgram("")}) {
        const std::string bytes = ReadWholeFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_FALSE(AttachSkinLibrary(path, bytes, ".SHE", 0, 0, 0)) << path;
    }
    EXPECT_FALSE(AttachSkinLibrary(dir.File("missing"), "", ".SHE", 0, 0, 0));
}

}  // namespace
