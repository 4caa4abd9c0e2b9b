#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The bearer token of a service as its settings give it: ZARKEL_SERVICE_TOKEN, else the first
// line of the file ZARKEL_SERVICE_TOKEN_FILE names. Neither set: no token, no error. A token
// that is set but unusable (unreadable file, a byte outside visible ASCII, too long) is an
// error, never a silently open service.
struct AccessToken {
    std::string token;
    std::string error;  // what is wrong, without the token's bytes
};

inline constexpr std::size_t kMaxTokenBytes = 512;
// Read by the service and by its clients alike, so named apart from ZARKEL_LOOKUP_*.
inline constexpr char kServiceTokenVariable[] = "ZARKEL_SERVICE_TOKEN";
inline constexpr char kServiceTokenFileVariable[] = "ZARKEL_SERVICE_TOKEN_FILE";

AccessToken ReadAccessToken(const std::function<const char*(const char*)>& lookup);
AccessToken AccessTokenFromEnvironment();

// Whether `token` may stand in a request header: 1..kMaxTokenBytes visible ASCII bytes.
bool UsableToken(std::string_view token);

// `given` against `expected` in time that depends on the length of `expected` only.
bool TokensMatch(std::string_view expected, std::string_view given);

// A fresh random token of 32 hex digits.
std::string NewRandomToken();

// A stand-in that names the token's holder without holding the token (a 64-bit FNV-1a hash
// in hex): what plans are kept under and what may be shown.
std::string TokenKey(std::string_view token);
