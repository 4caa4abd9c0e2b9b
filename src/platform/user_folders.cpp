/*
 * Builds the user's base folders from environment variables, keeping only absolute values, and
 * falls back to the password database for home. The config, data and cache lookups prefer the XDG
 * value and otherwise append the usual suffix to home.
 */
#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string Absolute(const char* value) {
    // Relative or missing values are dropped: "data" gives empty, while "/srv/data" is kept.
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string Under(const UserFolders& folders, const std::string& set, const char* fallback) {
    if (!set.empty()) return set;
    // Example: home /home/u and no XDG_CACHE_HOME give /home/u/.cache.
    if (!folders.home.empty()) return folders.home + fallback;
    return {};
}

}  // namespace

UserFolders UserFoldersFrom(const std::function<const char*(const char*)>& lookup) {
    UserFolders folders;
    folders.home = Absolute(lookup("HOME"));
    folders.dataHome = Absolute(lookup("XDG_DATA_HOME"));
    folders.cacheHome = Absolute(lookup("XDG_CACHE_HOME"));
    folders.runtimeDir = Absolute(lookup("XDG_RUNTIME_DIR"));
    folders.configHome = Absolute(lookup("XDG_CONFIG_HOME"));
    return folders;
}

UserFolders UserFoldersFromEnvironment() {
    UserFolders folders = UserFoldersFrom([](const char* name) { return std::getenv(name); });
    if (folders.home.empty()) {
        // The entry is looked up by effective uid, and only an absolute home folder is taken, the
        // same rule the variables follow.
        if (const passwd* entry = getpwuid(geteuid());
            entry && entry->pw_dir && entry->pw_dir[0] == '/') {
            folders.home = entry->pw_dir;
        }
    }
    return folders;
}

std::string ConfigHome(const UserFolders& folders) {
    return Under(folders, folders.configHome, "/.config");
}

std::string DataHome(const UserFolders& folders) {
    return Under(folders, folders.dataHome, "/.local/share");
}

std::string CacheHome(const UserFolders& folders) {
    return Under(folders, folders.cacheHome, "/.cache");
}

bool IsWritableDirectory(const std::string& directory) {
    // AT_EACCESS judges with the effective ids and capabilities; plain access() would let
    // root pass through its permitted set even where a write would be refused.
    return !directory.empty() &&
           faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Returns the wording shown to the user for the 0600 mode that keeps files private.
const char* PrivateFileWording() {
    return "权限 0600，只有本人可读";
}
