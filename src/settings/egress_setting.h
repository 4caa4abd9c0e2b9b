#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// The proxy passwords of an identity list are secrets: the list as stored in the settings file
// holds "scheme://user@host:port", and the entries that carry a password are kept whole in the
// keyring, one per line. These functions move the passwords between the two by rewriting the
// entries in place, so the list keeps its order, comments and separators.

struct SplitEgressList {
    std::string list;       // every password taken out
    std::string passwords;  // the entries that had one, whole, one per line
};

// The password that a shown list holds where the real one is hidden.
inline constexpr std::string_view kHiddenPassword = "***";

// Splits the list as typed. An entry whose password is kHiddenPassword keeps the password that
// `known` (a whole list) holds for the same entry; without one it is kept without a password.
SplitEgressList SplitEgressPasswords(std::string_view text, std::string_view known = {});

// The stored list with each "user@" entry given its password back from `passwords`.
std::string JoinEgressPasswords(std::string_view list, std::string_view passwords);

// The list with every password replaced by kHiddenPassword, for showing.
std::string HideEgressPasswords(std::string_view text);

// The stored settings as the service is given them: the list's passwords joined back into
// ZARKEL_LOOKUP_EGRESS, and the keyring's entry itself left out.
// (The type is config_file.h's ConfigValues, spelt out so that this stays free of Qt.)
using StoredValues = std::map<std::string, std::string, std::less<>>;
StoredValues WithEgressPasswordsJoined(StoredValues stored);

// The identity list the settings name, through `lookup` (a variable's value, else null):
// ZARKEL_LOOKUP_EGRESS when set, else the file of ZARKEL_LOOKUP_EGRESS_FILE (its first
// kLargestEgressText bytes), else empty (the machine's own address alone).
std::string EgressListText(const std::function<const char*(const char*)>& lookup);

// The most of an identity list's text that is read: room for the longest list taken.
inline constexpr std::size_t kLargestEgressText = 1 << 20;
