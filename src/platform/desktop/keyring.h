#pragma once

#include <string>

// The desktop's secret store, one entry per name. Each call blocks until the store has
// answered; a locked store may ask the user to unlock it first.
class Keyring {
  public:
    enum class Answer { kDone, kNotFound, kUnavailable };

    virtual ~Keyring() = default;
    virtual Answer Read(const std::string& name, std::string& value) = 0;
    virtual Answer Write(const std::string& name, const std::string& value) = 0;
    // kNotFound when there was nothing to remove.
    virtual Answer Remove(const std::string& name) = 0;
};
