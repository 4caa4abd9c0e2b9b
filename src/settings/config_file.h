#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <string>

#include "platform/user_folders.h"

// zarkel.conf, the one file of the user's settings: the lookup service's settings in its
// [service] group, the program's own (remembered folders, reminders) in groups of their own.
// Every write leaves the folder private (0700) and the file readable by its owner only
// (0600): it may hold API keys.

// Settings by name, as the environment variables that would set them are named.
using ConfigValues = std::map<std::string, std::string, std::less<>>;

// zarkel/zarkel.conf in the user's config folder; empty when no folder is known.
std::string UserConfigPath(const UserFolders& folders);
std::string UserConfigPath();

// The values of the file's [service] group; none when there is no file.
ConfigValues ReadUserConfig(const std::string& path);
// Replaces the [service] group with `values`. False when it failed.
bool WriteUserConfig(const std::string& path, const ConfigValues& values);

// The program's own settings by "group/key". A value is written to the file when it is set.
class UserSettings final {
  public:
    // The file in the user's config folder as the environment names it now.
    static QString DefaultPath();

    explicit UserSettings(const QString& path = DefaultPath());

    QVariant Value(const QString& key, const QVariant& fallback = {}) const;
    void SetValue(const QString& key, const QVariant& value);

  private:
    std::string m_path;
    mutable QSettings m_settings;
};
