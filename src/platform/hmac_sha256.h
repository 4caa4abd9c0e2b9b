#pragma once

#include <string>
#include <string_view>

// HMAC-SHA-256 of `message` under `key`: the 32 raw bytes of the digest.
std::string HmacSha256(std::string_view key, std::string_view message);
