/*
 * Locates url.txt or another host list and reads it through the list format code: the bytes are
 * read whole, their format is detected, and they are decoded to code page 936 and cut into lines.
 */
#include "addresses/address_file.h"

#include <filesystem>
#include <system_error>

#include "addresses/list_format.h"
#include "common/file_io.h"
#include "platform/program_path.h"

std::string ProgramDirectory() {
    return RunningProgramDirectory();
}

AddressFile::AddressFile(std::string directory)
    : m_directory(std::move(directory)), m_path(m_directory + "/url.txt") {}

AddressFile AddressFile::AtPath(const std::string& path) {
    // The directory is the path's parent, so a bare file name gives an empty directory.
    return AddressFile(std::filesystem::path(path).parent_path().string(), path);
}

bool AddressFile::Exists() const {
    // The error_code overload makes a failed check read as false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(m_path, error);
}

std::vector<Text> AddressFile::ReadAddressList() const {
    const std::string bytes = ReadWholeFile(m_path);
    return SplitListLines(DecodeList(bytes, DetectListFormat(bytes)));
}

Text AddressFile::CountText() const {
    // Counts every line, empty ones included, since ReadAddressList keeps them.
    return IntToText(static_cast<std::int32_t>(ReadAddressList().size()));
}
