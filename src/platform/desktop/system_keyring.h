#pragma once

#include "platform/desktop/keyring.h"

// The desktop's keyring: QtKeychain (service "zarkel") on Linux, where it needs a running
// QCoreApplication; the Credential Manager's generic credentials "zarkel/NAME" on Windows.
class SystemKeyring final : public Keyring {
  public:
    Answer Read(const std::string& name, std::string& value) override;
    Answer Write(const std::string& name, const std::string& value) override;
    Answer Remove(const std::string& name) override;
};
