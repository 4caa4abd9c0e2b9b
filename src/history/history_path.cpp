/*
 * Builds the history file's path inside the program's data folder, creating that folder when it is
 * missing.
 */
#include "history/history_path.h"

#include <filesystem>
#include <system_error>

std::string HistoryFilePath(const UserFolders& folders) {
    namespace fs = std::filesystem;
    const std::string programFolder = ProgramFolder(DataHome(folders));
    if (programFolder.empty()) return {};
    const fs::path folder = programFolder;
    std::error_code error;
    // create_directories returns true only when it made the folder, so only a new folder is
    // limited to its owner; failures stay in error and are ignored.
    if (fs::create_directories(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    return (folder / "history.sqlite").string();
}
