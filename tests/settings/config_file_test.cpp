#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/file_io.h"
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

// A file past the bound, or not a regular file, is never read nor written: its size is looked
// at, not its bytes (the FIFO would block a read, the sparse file would cost 95 MB), and the
// defaults are used. A file right at the bound is read as usual.
TEST(ConfigFile, DamagedFileIsIgnoredWithoutReadingIt) {
    const std::string group = "[service]\nZARKEL_LOOKUP_CACHE_S=60\n";
    const auto padded = [&group](std::uintmax_t size) {
        return group + std::string(size - group.size() - 1, ';') + "\n";
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::optional<ConfigFileProblem> problem;
    } cases[] = {
        {"absent", [](const std::string&) {}, std::nullopt},
        {"at the bound", [&](const std::string& p) { WriteWholeFile(p, padded(kUserConfigLimit)); },
         std::nullopt},
        {"a byte over",
         [&](const std::string& p) { WriteWholeFile(p, padded(kUserConfigLimit + 1)); },
         ConfigFileProblem::kTooLarge},
        {"95 MB, sparse",
         [&](const std::string& p) {
             WriteWholeFile(p, group);
             fs::resize_file(p, 95'000'000);
         },
         ConfigFileProblem::kTooLarge},
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
         ConfigFileProblem::kNotAFile},
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         ConfigFileProblem::kNotAFile},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         ConfigFileProblem::kNotAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string path = home.File("zarkel.conf");
        c.make(path);
        EXPECT_EQ(UserConfigProblem(path), c.problem);
        const bool read = !c.problem && fs::exists(path);
        const ConfigValues expected =
            read ? ConfigValues{{"ZARKEL_LOOKUP_CACHE_S", "60"}} : ConfigValues{};
        EXPECT_EQ(ReadUserConfig(path), expected);
        if (!c.problem) continue;
        const auto sizeBefore = fs::is_regular_file(path) ? fs::file_size(path) : 0;
        EXPECT_FALSE(WriteUserConfig(path, {{"ZARKEL_LOOKUP_OPR_KEY", "k"}}));
        // The program's own settings hold for the run only.
        UserSettings settings(QString::fromStdString(path));
        EXPECT_EQ(settings.Value(QStringLiteral("history/keep_days"), 0).toInt(), 0);
        settings.SetValue(QStringLiteral("history/keep_days"), 30);
        EXPECT_EQ(settings.Value(QStringLiteral("history/keep_days"), 0).toInt(), 30);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(fs::file_size(path), sizeBefore);
        }
    }
    EXPECT_EQ(ConfigProblemText("/c/zarkel.conf", ConfigFileProblem::kTooLarge),
              "/c/zarkel.conf is larger than 1 MiB");
}

}  // namespace
