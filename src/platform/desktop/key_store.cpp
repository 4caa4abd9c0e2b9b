/*
 * Keeps keys in the keyring while it answers and falls back to the user config file once it does
 * not. Read, Write and KeyringUsable each pass the keyring's answer to Learn, which moves m_state
 * to usable or unusable. Once the state is unusable, the keyring is never asked again. Write also
 * clears any file copy of a key that reached the keyring.
 */
#include "platform/desktop/key_store.h"

#include "settings/config_file.h"

namespace {

// Written and removed again to learn whether the keyring takes entries.
const std::string kProbeName = "zarkel-keyring-check";

}  // namespace

void KeyStore::Learn(Keyring::Answer answer) const {
    // "Not found" comes from a locked keyring as well, so only a done job shows it usable.
    if (answer == Keyring::Answer::kDone) m_state = State::kUsable;
    if (answer == Keyring::Answer::kUnavailable) m_state = State::kUnusable;
}

std::string KeyStore::Read(const std::string& name) const {
    if (m_state != State::kUnusable) {
        std::string value;
        const Keyring::Answer answer = m_keyring.Read(name, value);
        Learn(answer);
        if (answer == Keyring::Answer::kDone) return value;
    }
    const ConfigValues file = ReadUserConfig(m_configPath);
    const auto found = file.find(name);
    return found == file.end() ? std::string() : found->second;
}

KeyStore::Place KeyStore::Write(const std::string& name, const std::string& value) const {
    bool inKeyring = false;
    if (m_state != State::kUnusable) {
        const Keyring::Answer answer =
            value.empty() ? m_keyring.Remove(name) : m_keyring.Write(name, value);
        Learn(answer);
        // Removing a key the keyring lacks counts as done: for an empty value, kNotFound still
        // leaves nothing in the keyring.
        inKeyring = answer == Keyring::Answer::kDone ||
                    (value.empty() && answer == Keyring::Answer::kNotFound);
    }
    ConfigValues file = ReadUserConfig(m_configPath);
    const bool inFile = file.contains(name);
    // When the key is already in the keyring with no file copy, the file is left unwritten.
    if (inKeyring && !inFile) return Place::kKeyring;
    if (inKeyring || value.empty()) {
        file.erase(name);
    } else {
        file[name] = value;
    }
    if (!WriteUserConfig(m_configPath, file)) return Place::kNowhere;
    return inKeyring ? Place::kKeyring : Place::kFile;
}

bool KeyStore::KeyringUsable() const {
    if (m_state == State::kUnknown) {
        const Keyring::Answer answer = m_keyring.Write(kProbeName, "1");
        Learn(answer);
        if (answer == Keyring::Answer::kDone) m_keyring.Remove(kProbeName);
        // A probe that leaves the state unknown (kNotFound) is treated as unusable, so the probe
        // runs at most once.
        if (m_state == State::kUnknown) m_state = State::kUnusable;
    }
    return m_state == State::kUsable;
}
