/*
 * Reads the running program's path from the /proc/self/exe link and derives its folder from it,
 * falling back to the current folder.
 */
#include "platform/program_path.h"

#include <filesystem>
#include <system_error>

std::string RunningProgramPath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string RunningProgramDirectory() {
    const std::string self = RunningProgramPath();
    std::error_code error;
    // A failed current_path also gives an empty string here.
    if (self.empty()) return std::filesystem::current_path(error).string();
    return std::filesystem::path(self).parent_path().string();
}

std::string SystemLibraryDirectory() {
    return "/usr/lib";
}
