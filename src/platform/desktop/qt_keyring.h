#pragma once

#include "platform/desktop/keyring.h"

// The keyring through QtKeychain (service "zarkel"); needs a running QCoreApplication.
class QtKeyring final : public Keyring {
  public:
    Answer Read(const std::string& name, std::string& value) override;
    Answer Write(const std::string& name, const std::string& value) override;
    Answer Remove(const std::string& name) override;
};
