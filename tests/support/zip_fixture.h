#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A zip archive of these entries (name, bytes), deflated unless `stored`.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                       bool stored = false);

// Sets the inflated size the archive's local and central headers give for entry `name`,
// the way a zip bomb lies about it.
void SetDeclaredSize(std::string& archive, std::string_view name, std::uint32_t size);
