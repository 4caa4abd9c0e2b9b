#pragma once

#include <map>
#include <string>

#include "platform/desktop/keyring.h"

// A keyring in memory. `absent`: no keyring at all (every call fails, no prompt). `locked`:
// each call raises an unlock prompt, counted in `prompts`, which the user answers with
// `unlockOnPrompt`.
class FakeKeyring final : public Keyring {
  public:
    std::map<std::string, std::string> entries;
    bool absent = false;
    bool locked = false;
    bool unlockOnPrompt = false;
    int prompts = 0;
    int calls = 0;

    Answer Read(const std::string& name, std::string& value) override {
        if (!Open()) return Answer::kUnavailable;
        const auto found = entries.find(name);
        if (found == entries.end()) return Answer::kNotFound;
        value = found->second;
        return Answer::kDone;
    }
    Answer Write(const std::string& name, const std::string& value) override {
        if (!Open()) return Answer::kUnavailable;
        entries[name] = value;
        return Answer::kDone;
    }
    Answer Remove(const std::string& name) override {
        if (!Open()) return Answer::kUnavailable;
        return entries.erase(name) > 0 ? Answer::kDone : Answer::kNotFound;
    }

  private:
    bool Open() {
        ++calls;
        if (absent) return false;
        if (locked) {
            ++prompts;
            locked = !unlockOnPrompt;
        }
        return !locked;
    }
};
