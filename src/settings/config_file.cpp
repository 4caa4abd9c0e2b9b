/*
 * Keeps the user's settings in one INI file through QSettings: the free functions read and replace
 * its service group, and UserSettings holds the program's own keys. UserConfigProblem is asked
 * before a read or write, so a file it flags is neither parsed nor touched. Writes go through
 * StorePrivately, which makes the folder, narrows its permissions, applies the change, syncs, and
 * then narrows the file's.
 */
#include "settings/config_file.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kServiceGroup = QStringLiteral("service");

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Applies `change` to the file and writes it, folder and file private. False when it failed.
bool StorePrivately(QSettings& file, const std::string& path,
                    const std::function<void(QSettings&)>& change) {
    if (path.empty()) return false;
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    // Replace, not add: an existing folder with wider permissions is narrowed again on every
    // write.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return false;
    change(file);
    file.sync();
    if (file.status() != QSettings::NoError) return false;
    // Only after sync has written the file can its own permissions be set.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    error);
    return !error;
}

}  // namespace

std::optional<ConfigFileProblem> UserConfigProblem(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // An absent file, or one whose status cannot be read, is not flagged; neither is an empty
    // path, which the callers refuse themselves.
    if (path.empty() || error || status.type() == fs::file_type::not_found) return std::nullopt;
    if (status.type() != fs::file_type::regular) return ConfigFileProblem::kNotAFile;
    const std::uintmax_t size = fs::file_size(path, error);
    // A size that cannot be read is treated as too large, so the file is ignored rather than
    // parsed.
    if (error || size > kUserConfigLimit) return ConfigFileProblem::kTooLarge;
    return std::nullopt;
}

std::string ConfigProblemText(const std::string& path, ConfigFileProblem problem) {
    switch (problem) {
        case ConfigFileProblem::kTooLarge:
            return path + " is larger than " + std::to_string(kUserConfigLimit / (1024 * 1024)) +
                   " MiB";
        case ConfigFileProblem::kNotAFile:
            return path + " is not a regular file";
    }
    // Reached only for a value outside the enum.
    return path;
}

std::string UserConfigPath(const UserFolders& folders) {
    const std::string folder = ProgramFolder(ConfigHome(folders));
    return folder.empty() ? std::string() : folder + "/zarkel.conf";
}

std::string UserConfigPath() {
    return UserConfigPath(UserFoldersFromEnvironment());
}

ConfigValues ReadUserConfig(const std::string& path) {
    ConfigValues values;
    std::error_code error;
    if (path.empty() || !fs::exists(path, error) || UserConfigProblem(path)) return values;
    QSettings file(FromUtf8(path), QSettings::IniFormat);
    file.beginGroup(kServiceGroup);
    for (const QString& key : file.childKeys()) {
        values[key.toStdString()] = file.value(key).toString().toStdString();
    }
    return values;
}

bool WriteUserConfig(const std::string& path, const ConfigValues& values) {
    // An ignored file is left as it is: it may be worth a look, and reading it back to merge
    // would cost what ignoring it saved.
    if (path.empty() || UserConfigProblem(path)) return false;
    QSettings file(FromUtf8(path), QSettings::IniFormat);
    return StorePrivately(file, path, [&values](QSettings& settings) {
        settings.beginGroup(kServiceGroup);
        // An empty key removes every key of the current group, so names missing from `values` are
        // dropped rather than kept from before.
        settings.remove(QString());
        for (const auto& [name, value] : values) {
            settings.setValue(FromUtf8(name), FromUtf8(value));
        }
        settings.endGroup();
    });
}

QString UserSettings::DefaultPath() {
    return FromUtf8(UserConfigPath());
}

UserSettings::UserSettings(const QString& path) : m_path(path.toStdString()) {
    // The check is made once: a file that becomes usable later is still ignored by this object,
    // and every value set goes to m_unsaved.
    if (!UserConfigProblem(m_path)) {
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}

QVariant UserSettings::Value(const QString& key, const QVariant& fallback) const {
    if (!m_settings) return m_unsaved.value(key, fallback);
    return m_settings->value(key, fallback);
}

void UserSettings::SetValue(const QString& key, const QVariant& value) {
    if (!m_settings) {
        m_unsaved.insert(key, value);
        return;
    }
    // Kept for this run even when the file cannot be written.
    m_settings->setValue(key, value);
    // A no-op change still syncs and reapplies the private permissions; its result is not checked.
    StorePrivately(*m_settings, m_path, [](QSettings&) {});
}
