/*
 * Creates a fresh folder under the system temp directory and removes it with everything in it on
 * destruction.
 */
#include <filesystem>
#include <random>
#include <system_error>

#include "support/temp_dir.h"

TempDir::TempDir() {
    std::random_device seed;
    std::uniform_int_distribution<unsigned> pick(0, 0xFFFFFF);
    // create_directory returns false for a name already there, so a clash only costs another of at
    // most 100 tries. If all of them fail, the path stays empty and the destructor removes
    // nothing.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("zarkel-test-" + std::to_string(pick(seed)));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) m_path = candidate.string();
    }
}

TempDir::~TempDir() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}
