#include "platform/user_folders.h"

#include <windows.h>

#include <cstdlib>

// On Windows the members hold the profile's folders: home is %USERPROFILE%, the config and
// data folders are the roaming %APPDATA%, the cache is the machine's own %LOCALAPPDATA%; there
// is no runtime folder. Paths stay in the narrow (ANSI) code page the C library opens with.

namespace {

// "C:\..." or "C:/..." or a network path "\\server\share".
std::string Absolute(const char* value) {
    if (value == nullptr) return {};
    const std::string text = value;
    const bool drive = text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/') &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    const bool share = text.size() >= 3 && text[0] == '\\' && text[1] == '\\';
    return drive || share ? text : std::string();
}

std::string Under(const UserFolders& folders, const std::string& set, const char* fallback) {
    if (!set.empty()) return set;
    if (!folders.home.empty()) return folders.home + fallback;
    return {};
}

}  // namespace

UserFolders UserFoldersFrom(const std::function<const char*(const char*)>& lookup) {
    UserFolders folders;
    folders.home = Absolute(lookup("USERPROFILE"));
    folders.configHome = Absolute(lookup("APPDATA"));
    folders.dataHome = folders.configHome;
    folders.cacheHome = Absolute(lookup("LOCALAPPDATA"));
    return folders;
}

UserFolders UserFoldersFromEnvironment() {
    return UserFoldersFrom([](const char* name) { return std::getenv(name); });
}

std::string ConfigHome(const UserFolders& folders) {
    return Under(folders, folders.configHome, "\\AppData\\Roaming");
}

std::string DataHome(const UserFolders& folders) {
    return Under(folders, folders.dataHome, "\\AppData\\Roaming");
}

std::string CacheHome(const UserFolders& folders) {
    return Under(folders, folders.cacheHome, "\\AppData\\Local");
}

bool IsWritableDirectory(const std::string& directory) {
    // Access control lists decide, so only a file actually made tells; it goes on close.
    if (directory.empty()) return false;
    const std::string probe = directory + "\\zarkel-write-probe-" +
                              std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(::GetTickCount64());
    const HANDLE file =
        ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// The user's own folders are closed to other users by their inherited access rules.
const char* PrivateFileWording() {
    return "在本人的用户目录中，只有本人可读";
}
