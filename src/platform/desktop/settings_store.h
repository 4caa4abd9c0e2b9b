#pragma once

#include <string>
#include <vector>

#include "platform/desktop/key_store.h"
#include "settings/config_file.h"

// The settings the user keeps for the lookup service: the secret ones of the setting table
// (API keys) through the keyring (KeyStore), the others in the config file.
class SettingsStore final {
  public:
    SettingsStore(std::string configPath, Keyring& keyring);

    const std::string& ConfigPath() const { return m_configPath; }
    // Whether saved keys will go to the config file rather than the keyring (see KeyStore).
    bool KeysGoToFile() const { return !m_keys.KeyringUsable(); }
    // Every stored value, keys included.
    ConfigValues Load() const;
    // Stores `values`; a name given with an empty value is removed. False when anything
    // could not be stored.
    bool Save(const ConfigValues& values) const;

  private:
    bool IsSecret(const std::string& name) const;

    std::string m_configPath;
    std::vector<std::string> m_secretNames;
    KeyStore m_keys;
};
