#pragma once

#include <functional>
#include <string>

// The user's base folders as the environment names them. A member is empty when its
// variable is unset, empty or not an absolute path (such values are to be ignored).
struct UserFolders {
    std::string home;        // $HOME, else the password database's home folder
    std::string dataHome;    // $XDG_DATA_HOME
    std::string cacheHome;   // $XDG_CACHE_HOME
    std::string runtimeDir;  // $XDG_RUNTIME_DIR
    std::string configHome;  // $XDG_CONFIG_HOME
};

// The folders from the variables `lookup` gives (getenv in the program); home only from HOME.
UserFolders UserFoldersFrom(const std::function<const char*(const char*)>& lookup);
UserFolders UserFoldersFromEnvironment();

// The base folders with their usual defaults: $XDG_CONFIG_HOME else ~/.config, $XDG_DATA_HOME
// else ~/.local/share, $XDG_CACHE_HOME else ~/.cache; empty when neither is known. The
// runtime folder has no default.
std::string ConfigHome(const UserFolders& folders);
std::string DataHome(const UserFolders& folders);
std::string CacheHome(const UserFolders& folders);

// The program's own folder in a base folder (base/zarkel); empty when the base is.
inline std::string ProgramFolder(const std::string& base) {
    return base.empty() ? std::string() : base + "/zarkel";
}

// How a file kept private in the user's folders (KeepFilePrivate) is kept from others, in the
// words the program shows the user.
const char* PrivateFileWording();

// True when the running user may create files in `directory` (effective ids and
// capabilities, as an open would be judged).
bool IsWritableDirectory(const std::string& directory);
