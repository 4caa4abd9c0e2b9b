#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/program_path.h"

// In the narrow code page the C library opens files with, as every path of the program.
std::string RunningProgramDirectory() {
    char path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        std::error_code error;
        return std::filesystem::current_path(error).string();
    }
    const std::string file(path, length);
    return file.substr(0, file.find_last_of("\\/"));
}
