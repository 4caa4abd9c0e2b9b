/*
 * Reads the service's bearer token through a lookup function (the environment in
 * AccessTokenFromEnvironment), trying the direct variable before the file one and checking either
 * with UsableToken before keeping it; a refused value leaves the token empty and sets an error.
 * TokensMatch compares a request's token with the expected one, NewRandomToken makes a fresh one,
 * and TokenKey folds one into a printable key.
 */
#include "settings/access_token.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

// Enough for a line of kMaxTokenBytes and its line end; the rest of a file is not read.
std::string ReadFirstBytes(const std::string& path, std::size_t count, bool& readable) {
    std::ifstream file(path, std::ios::binary);
    readable = static_cast<bool>(file);
    std::string bytes(count, '\0');
    // A file that cannot be opened gives no bytes with `readable` false, so the caller can tell it
    // from an empty file.
    if (!readable) return {};
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

}  // namespace

bool UsableToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenBytes) return false;
    for (const char c : token) {
        // A signed char puts bytes of 0x80 and above below zero and an unsigned one above 0x7E, so
        // either way they are refused, as are spaces and control bytes.
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

AccessToken ReadAccessToken(const std::function<const char*(const char*)>& lookup) {
    AccessToken result;
    const char* direct = lookup(kServiceTokenVariable);
    // An empty value counts as unset, so the file variable is tried next.
    if (direct != nullptr && *direct != '\0') {
        if (UsableToken(direct)) {
            result.token = direct;
        } else {
            result.error =
                std::string(kServiceTokenVariable) + " must be 1 to 512 visible ASCII characters";
        }
        return result;
    }
    const char* path = lookup(kServiceTokenFileVariable);
    if (path == nullptr || *path == '\0') return result;
    bool readable = false;
    // The 3 extra bytes hold a CRLF and one byte more: a 513-byte first line is still 513 bytes
    // once its line end is cut, and a 600-byte one with no newline in reach stays 515, so both are
    // refused as too long rather than cut to a valid prefix.
    std::string line = ReadFirstBytes(path, kMaxTokenBytes + 3, readable);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!readable) {
        result.error = std::string("cannot read the token file ") + path;
    } else if (!UsableToken(line)) {
        result.error = std::string("the first line of ") + path +
                       " must be a token of 1 to 512 visible ASCII characters";
    } else {
        result.token = std::move(line);
    }
    return result;
}

AccessToken AccessTokenFromEnvironment() {
    return ReadAccessToken([](const char* name) { return std::getenv(name); });
}

bool TokensMatch(std::string_view expected, std::string_view given) {
    // A length mismatch is recorded up front and a shorter `given` is padded with zero bytes, so
    // the loop runs over all of `expected` either way; "ab" against "abc" ends with difference 1.
    unsigned difference = expected.size() == given.size() ? 0U : 1U;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(expected[i] ^ g);
    }
    return difference == 0;
}

std::string NewRandomToken() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += kHex[random() & 15];
    return token;
}

std::string TokenKey(std::string_view token) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : token) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key = "token-";
    for (int shift = 60; shift >= 0; shift -= 4) key += kHex[(hash >> shift) & 15];
    return key;
}
