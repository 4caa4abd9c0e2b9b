#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFileInfo>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The file lies in the XDG config folder the environment names; a value set is in the file at
// once, so another instance (a later run) reads it.
TEST(UserSettings, LiveInTheXdgConfigFolderAndPersist) {
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const QString expected = QString::fromStdString(config.File("zarkel/zarkel.conf"));
    EXPECT_EQ(UserSettings::DefaultPath(), expected);
    {
        UserSettings settings;
        EXPECT_EQ(settings.Value(QStringLiteral("a/b"), 7).toInt(), 7);
        settings.SetValue(QStringLiteral("a/b"), 3);
        EXPECT_TRUE(QFileInfo::exists(expected));
    }
    UserSettings again;
    EXPECT_EQ(again.Value(QStringLiteral("a/b")).toInt(), 3);
}

TEST(UserConfigPath, FollowsTheConfigFolderRule) {
    struct Case {
        const char* name;
        UserFolders folders;
        const char* path;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME wins", {"/home/me", "", "", "", "/conf"}, "/conf/zarkel/zarkel.conf"},
        {"else ~/.config", {"/home/me", "", "", "", ""}, "/home/me/.config/zarkel/zarkel.conf"},
        {"no folder at all", {"", "/data", "/cache", "/run", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserConfigPath(c.folders), c.path);
    }
}

// The service's group and the program's own settings share the file: neither writer drops the
// other's values, and whichever wrote last leaves folder and file private.
TEST(ConfigFile, BothWritersShareOnePrivateFile) {
    TempDir home;
    const std::string path = home.File("config/zarkel/zarkel.conf");
    const auto modeOf = [](const std::string& file) {
        return fs::status(file).permissions() & fs::perms::all;
    };
    UserSettings settings(QString::fromStdString(path));
    settings.SetValue(QStringLiteral("editor/no_reminder"), true);
    EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(home.File("config/zarkel")), fs::perms::owner_all);

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteUserConfig(path, {{"ZARKEL_LOOKUP_OPR_KEY", "k"}}));
    EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteUserConfig(path, {{"ZARKEL_LOOKUP_CACHE_S", "60"}}));
    EXPECT_EQ(ReadUserConfig(path), (ConfigValues{{"ZARKEL_LOOKUP_CACHE_S", "60"}}));

    settings.SetValue(QStringLiteral("export/folder"), QStringLiteral("/tmp"));
    EXPECT_EQ(ReadUserConfig(path), (ConfigValues{{"ZARKEL_LOOKUP_CACHE_S", "60"}}));
    const UserSettings nextRun(QString::fromStdString(path));
    EXPECT_TRUE(nextRun.Value(QStringLiteral("editor/no_reminder")).toBool());
    EXPECT_EQ(nextRun.Value(QStringLiteral("export/folder")).toString(), QStringLiteral("/tmp"));
}

TEST(ConfigFile, NoPathNoFile) {
    EXPECT_TRUE(ReadUserConfig("").empty());
    EXPECT_FALSE(WriteUserConfig("", {{"ZARKEL_LOOKUP_CACHE_S", "60"}}));
    TempDir home;
    EXPECT_TRUE(ReadUserConfig(home.File("missing.conf")).empty());
}

}  // namespace
