#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/user_folders.h"

// zarkel.conf, the one file of the user's settings: the lookup service's settings in its
// [service] group, the program's own (remembered folders, reminders) in groups of their own.
// Every write leaves the folder private (0700) and the file readable by its owner only
// (0600): it may hold API keys.

// Settings by name, as the environment variables that would set them are named.
using ConfigValues = std::map<std::string, std::string, std::less<>>;

// A real zarkel.conf holds a few KiB. A file larger than this, or one that is not a regular
// file (a FIFO, a device), is taken for damaged: never read nor written, the defaults are used.
inline constexpr std::uintmax_t kUserConfigLimit = 1024 * 1024;

enum class ConfigFileProblem { kTooLarge, kNotAFile };
// Why the file at `path` is ignored; nullopt when it is absent or may be read. Its size is
// looked at, not its bytes, so a huge file costs nothing.
std::optional<ConfigFileProblem> UserConfigProblem(const std::string& path);
// "PATH is larger than 1 MiB" or "PATH is not a regular file", for a program's message.
std::string ConfigProblemText(const std::string& path, ConfigFileProblem problem);

// zarkel/zarkel.conf in the user's config folder; empty when no folder is known.
std::string UserConfigPath(const UserFolders& folders);
std::string UserConfigPath();

// The values of the file's [service] group; none when there is no file or it is ignored.
ConfigValues ReadUserConfig(const std::string& path);
// Replaces the [service] group with `values`. False when it failed or the file is ignored.
bool WriteUserConfig(const std::string& path, const ConfigValues& values);

// The program's own settings by "group/key". A value is written to the file when it is set;
// while the file is ignored, values are kept for this run only.
class UserSettings final {
  public:
    // The file in the user's config folder as the environment names it now.
    static QString DefaultPath();

    explicit UserSettings(const QString& path = DefaultPath());

    QVariant Value(const QString& key, const QVariant& fallback = {}) const;
    void SetValue(const QString& key, const QVariant& value);

  private:
    std::string m_path;
    std::unique_ptr<QSettings> m_settings;  // none while the file is ignored
    QVariantMap m_unsaved;
};
