/*
 * Builds zip archives in memory with libzip for archive-reading tests, and patches their size
 * fields directly in the bytes to make an entry's declared size false.
 */
#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace {

// Little-endian read, as zip stores its fields: byte at+3 ends up highest.
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                       bool stored) {
    TempDir dir;
    // The file lives only as long as `dir`, so its bytes are read back before the folder is
    // removed on return.
    const std::string path = dir.File("a.zip");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (archive == nullptr) return {};
    for (const auto& [name, bytes] : entries) {
        // freep 0 means libzip does not own the buffer; the entries' strings must stay alive until
        // zip_close, which runs before this function returns.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0);
        if (stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return ReadWholeFile(path);
}

void SetDeclaredSize(std::string& archive, std::string_view name, std::uint32_t size) {
    bool found = false;
    for (std::size_t at = archive.find("PK\x01\x02"); at != std::string::npos;
         at = archive.find("PK\x01\x02", at + 4)) {
        const std::uint16_t nameLength = Read16(archive, at + 28);
        // The central header's name length sits at +28 and the name itself starts at +46.
        if (std::string_view(archive).substr(at + 46, nameLength) != name) continue;
        Write32(archive, at + 24, size);
        // The central header's uncompressed size is at +24 and its local header's offset at +42;
        // the local header keeps the same field at +22, so both sizes tell the same false number.
        Write32(archive, Read32(archive, at + 42) + 22, size);
        found = true;
    }
    EXPECT_TRUE(found) << name;
}
