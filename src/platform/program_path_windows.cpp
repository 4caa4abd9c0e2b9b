/*
 * Asks Windows for the running module's file name and for the system directory in fixed buffers,
 * and treats an empty or completely filled buffer as unknown; the program's folder is the file
 * name cut at its last separator.
 */
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/program_path.h"

// In the narrow code page the C library opens files with (UTF-8, by the programs' manifest).
std::string RunningProgramPath() {
    char path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    return std::string(path, length);
}

std::string RunningProgramDirectory() {
    const std::string file = RunningProgramPath();
    if (file.empty()) {
        std::error_code error;
        return std::filesystem::current_path(error).string();
    }
    // Example: C:\Tools\zarkel.exe gives C:\Tools; with no separator, npos keeps the whole name.
    return file.substr(0, file.find_last_of("\\/"));
}

std::string SystemLibraryDirectory() {
    char path[MAX_PATH * 4];
    const UINT length = ::GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    return std::string(path, length);
}
