/*
 * Splits settings between KeyStore, for the names SecretSettingNames lists, and the plain config
 * file for the rest. Load reads the file and then overlays each secret from KeyStore, dropping any
 * secret it finds empty.
 */
#include "platform/desktop/settings_store.h"

#include <algorithm>

#include "settings/setting_fields.h"

SettingsStore::SettingsStore(std::string configPath, Keyring& keyring)
    : m_configPath(std::move(configPath)),
      m_secretNames(SecretSettingNames()),
      m_keys(keyring, m_configPath) {}

bool SettingsStore::IsSecret(const std::string& name) const {
    return std::find(m_secretNames.begin(), m_secretNames.end(), name) != m_secretNames.end();
}

ConfigValues SettingsStore::Load() const {
    ConfigValues values = ReadUserConfig(m_configPath);
    for (const std::string& name : m_secretNames) {
        std::string key = m_keys.Read(name);
        if (key.empty()) {
            values.erase(name);
        } else {
            values[name] = std::move(key);
        }
    }
    return values;
}

bool SettingsStore::Save(const ConfigValues& values) const {
    bool stored = true;
    ConfigValues plain;
    for (const auto& [name, value] : values) {
        if (IsSecret(name)) {
            // Every secret is written even after an earlier one fails; stored stays false once any
            // secret lands nowhere.
            stored = m_keys.Write(name, value) != KeyStore::Place::kNowhere && stored;
        } else if (!value.empty()) {
            plain[name] = value;
        }
    }
    // Read again: keys that went to the file are in it now and stay.
    ConfigValues file = ReadUserConfig(m_configPath);
    for (const auto& [name, value] : values) {
        // Every plain name passed is erased first, so an empty value removes it and a non-empty
        // one is added back by merge.
        if (!IsSecret(name)) file.erase(name);
    }
    file.merge(plain);
    return WriteUserConfig(m_configPath, file) && stored;
}
