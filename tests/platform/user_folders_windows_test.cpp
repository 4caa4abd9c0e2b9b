/*
 * Checks how UserFoldersFrom turns a Windows-style environment into config, data and cache
 * folders, and how IsWritableDirectory decides whether a folder can be written. The environment
 * comes from a lookup function over each case's map, so no case touches the process environment. A
 * name missing from the map yields nullptr, as getenv would. All three folders are then read back
 * from the one UserFolders value.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/user_folders.h"

namespace {

// The profile's folders: roaming AppData for config and data, local AppData for the cache,
// each under the profile when its variable is unset or not an absolute path.
TEST(UserFolders, ProfileFoldersWithTheirDefaults) {
    // Holds the folders a case expects; an empty string means no folder could be derived.
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* config;
        const char* data;
        const char* cache;
    };
    // In the last case each variable is judged on its own: the relative USERPROFILE leaves config
    // and data empty, while the absolute LOCALAPPDATA still gives the cache.
    const Case cases[] = {
        {"all set",
         {{"USERPROFILE", "C:\\Users\\u"},
          {"APPDATA", "D:\\roam"},
          {"LOCALAPPDATA", "\\\\server\\local"}},
         "D:\\roam",
         "D:\\roam",
         "\\\\server\\local"},
        {"profile only",
         {{"USERPROFILE", "C:/Users/u"}},
         "C:/Users/u\\AppData\\Roaming",
         "C:/Users/u\\AppData\\Roaming",
         "C:/Users/u\\AppData\\Local"},
        {"relative and empty values count as unset",
         {{"USERPROFILE", "C:\\Users\\u"}, {"APPDATA", "roam"}, {"LOCALAPPDATA", ""}},
         "C:\\Users\\u\\AppData\\Roaming",
         "C:\\Users\\u\\AppData\\Roaming",
         "C:\\Users\\u\\AppData\\Local"},
        {"no profile", {{"USERPROFILE", "Users"}, {"LOCALAPPDATA", "C:\\l"}}, "", "", "C:\\l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UserFolders folders = UserFoldersFrom([&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(ConfigHome(folders), c.config);
        EXPECT_EQ(DataHome(folders), c.data);
        EXPECT_EQ(CacheHome(folders), c.cache);
        // No case sets a runtime folder, so the field stays empty in every one.
        EXPECT_EQ(folders.runtimeDir, "");
    }
}

TEST(UserFolders, WritableDirectoryIsTriedNotGuessed) {
    const char* temp = std::getenv("TEMP");
    // The test needs TEMP to be set and takes that folder to be writable.
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(IsWritableDirectory(temp));
    // A path that does not exist and an empty path both count as not writable.
    EXPECT_FALSE(IsWritableDirectory(std::string(temp) + "\\no-such-folder"));
    EXPECT_FALSE(IsWritableDirectory(""));
}

}  // namespace
