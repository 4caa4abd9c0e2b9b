/*
 * Decides where the address list and skin library live. A portable layout keeps them beside the
 * program and the working directory. An installed one uses the user's data folder and the runtime
 * or cache folder, whose folders are then created with owner-only permissions.
 */
#include "app/file_layout.h"

#include <filesystem>
#include <system_error>

#include "app/skin.h"

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    return fs::exists(path, error);
}

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// $XDG_RUNTIME_DIR, else the cache folder.
std::string SkinHome(const UserFolders& folders) {
    if (!folders.runtimeDir.empty()) return folders.runtimeDir;
    return CacheHome(folders);
}

}  // namespace

std::string InstalledDataDirectory(const std::string& programDirectory) {
    // For a program in /usr/bin this gives /usr/share/zarkel.
    return fs::path(programDirectory).parent_path().string() + "/share/zarkel";
}

FileLayout ChooseFileLayout(const std::string& programDirectory,
                            const std::string& workingDirectory, const UserFolders& folders) {
    const bool installTree = IsDirectory(InstalledDataDirectory(programDirectory));
    // url.txt beside the program forces the portable layout. Otherwise a writable program folder
    // is portable only when no share/zarkel tree sits beside it.
    if (Exists(programDirectory + "/url.txt") ||
        (IsWritableDirectory(programDirectory) && !installTree)) {
        return {true, programDirectory, SkinLibraryFile(workingDirectory)};
    }
    FileLayout layout;
    layout.portable = false;
    const std::string dataFolder = ProgramFolder(DataHome(folders));
    // Without any home the list stays where the program is: reads work, a save says it failed.
    layout.addressDirectory = dataFolder.empty() ? programDirectory : dataFolder;
    const std::string skinFolder = ProgramFolder(SkinHome(folders));
    // Without any runtime or cache home the library path stays empty, which PrepareSkinAt takes as
    // nothing to write.
    if (!skinFolder.empty()) layout.skinLibraryFile = skinFolder + "/jedata.dll";
    return layout;
}

void CreateLayoutFolders(const FileLayout& layout) {
    if (layout.portable) return;
    for (const fs::path& folder :
         {fs::path(layout.addressDirectory), fs::path(layout.skinLibraryFile).parent_path()}) {
        std::error_code error;
        // Existing folders are left alone, so permissions are narrowed only on folders made here.
        if (folder.empty() || fs::exists(folder, error)) continue;
        if (fs::create_directories(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, error);
        }
    }
}
