#include "platform/program_path.h"

#include <filesystem>
#include <system_error>

std::string RunningProgramDirectory() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return self.parent_path().string();
}
