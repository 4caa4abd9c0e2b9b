/*
 * Checks that UserFoldersFrom builds the base folders from an environment read through a lookup
 * callback, falling back to places under the home folder, and that ProgramFolder appends the
 * program's own folder name.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Each base folder: its variable when absolute, else its place under the home folder, else
// none; the runtime folder has no default.
TEST(UserFolders, BaseFoldersWithTheirDefaults) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* config;
        const char* data;
        const char* cache;
        const char* runtime;
    };
    // In the last case HOME is relative, so no folder gets a default and only the absolute cache
    // variable is kept.
    const Case cases[] = {
        {"all set",
         {{"HOME", "/h"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CACHE_HOME", "/k"},
          {"XDG_RUNTIME_DIR", "/r"}},
         "/c",
         "/d",
         "/k",
         "/r"},
        {"home only", {{"HOME", "/h"}}, "/h/.config", "/h/.local/share", "/h/.cache", ""},
        {"relative and empty values count as unset",
         {{"HOME", "/h"},
          {"XDG_CONFIG_HOME", "c"},
          {"XDG_DATA_HOME", ""},
          {"XDG_RUNTIME_DIR", "r"}},
         "/h/.config",
         "/h/.local/share",
         "/h/.cache",
         ""},
        {"no home", {{"HOME", "h"}, {"XDG_CACHE_HOME", "/k"}}, "", "", "/k", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup gives null for a variable missing from the case's map, and the code treats
        // that as unset.
        const UserFolders folders = UserFoldersFrom([&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(ConfigHome(folders), c.config);
        EXPECT_EQ(DataHome(folders), c.data);
        EXPECT_EQ(CacheHome(folders), c.cache);
        EXPECT_EQ(folders.runtimeDir, c.runtime);
    }
    EXPECT_EQ(ProgramFolder("/k"), "/k/zarkel");
    // An empty base gives an empty result, not a bare program folder name.
    EXPECT_EQ(ProgramFolder(""), "");
}

}  // namespace
