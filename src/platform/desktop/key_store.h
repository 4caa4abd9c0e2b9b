#pragma once

#include <string>

#include "platform/desktop/keyring.h"

// API keys: in the desktop's keyring, and where no keyring answers, in the user's config file
// (mode 0600) under the same name. The first refusal of the keyring (no keyring, or its unlock
// prompt cancelled) holds for the rest of the session, so the user sees at most one prompt.
class KeyStore final {
  public:
    KeyStore(Keyring& keyring, std::string configPath)
        : m_keyring(keyring), m_configPath(std::move(configPath)) {}

    // The key, from the keyring when it holds one, else from the file; empty when neither.
    std::string Read(const std::string& name) const;

    enum class Place { kKeyring, kFile, kNowhere };
    // Stores the key (an empty one removes it) in the keyring, and then removes any copy in
    // the file; in the file when the keyring does not answer.
    Place Write(const std::string& name, const std::string& value) const;

    // Whether keys will go to the keyring. Asks it once when nothing has shown it yet, which
    // may raise its unlock prompt.
    bool KeyringUsable() const;

  private:
    enum class State { kUnknown, kUsable, kUnusable };
    // Notes what an answer of the keyring shows about it.
    void Learn(Keyring::Answer answer) const;

    Keyring& m_keyring;
    std::string m_configPath;
    mutable State m_state = State::kUnknown;
};
