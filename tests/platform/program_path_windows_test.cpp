#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/program_path.h"

namespace {

TEST(ProgramPathWindows, NamesThisProgramAndTheSystemDirectory) {
    const std::string self = RunningProgramPath();
    EXPECT_TRUE(self.ends_with("\\test_program_path_windows.exe")) << self;
    EXPECT_EQ(RunningProgramDirectory() + "\\test_program_path_windows.exe", self);
    // The folder Windows loads its own libraries from, so a skin library left there is found.
    const std::string system = SystemLibraryDirectory();
    EXPECT_TRUE(std::filesystem::exists(system + "\\kernel32.dll")) << system;
}

}  // namespace
