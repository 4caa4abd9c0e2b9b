#include <windows.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "platform/desktop/skin_loader.h"
#include "support/temp_dir.h"

namespace {

std::string BesideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path, length);
    return name.empty() ? self : self.substr(0, self.find_last_of("\\/") + 1) + name;
}

std::string SkinSeen() {
    char value[64] = {};
    const DWORD length = ::GetEnvironmentVariableA("ZARKEL_SKIN_SEEN", value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

TEST(AttachSkinLibraryWindows, OnlyTheExpectedBytesAreLoadedAndGetTheSkin) {
    const std::string library = BesideThisProgram("test_skin_stub.dll");
    const std::string image = ReadWholeFile(library);
    ASSERT_FALSE(image.empty());
    ::SetEnvironmentVariableA("ZARKEL_SKIN_SEEN", nullptr);
    EXPECT_FALSE(AttachSkinLibrary(library, image + "x", ".SHEa", 0, 0, 0));
    EXPECT_EQ(SkinSeen(), "");
    EXPECT_TRUE(AttachSkinLibrary(library, image, ".SHEa", 0, 0, 0));
    EXPECT_EQ(SkinSeen(), ".SHEa");
}

// Files that are what the caller expects byte for byte, yet give no skin.
TEST(AttachSkinLibraryWindows, FailsQuietlyWithoutTheExport) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("text.dll"), "not a library"));
    for (const std::string& path : {dir.File("text.dll"), BesideThisProgram("")}) {
        const std::string bytes = ReadWholeFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_FALSE(AttachSkinLibrary(path, bytes, ".SHE", 0, 0, 0)) << path;
    }
    EXPECT_FALSE(AttachSkinLibrary(dir.File("missing"), "", ".SHE", 0, 0, 0));
}

}  // namespace
