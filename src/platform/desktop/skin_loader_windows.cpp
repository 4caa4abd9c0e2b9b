#include <windows.h>

#include <cstring>
#include <string>

#include "platform/desktop/skin_loader.h"

namespace {

using AttachRes = int (*)(const unsigned char* skin, int size, const char* password, int hue,
                          int saturation, int brightness);

bool HoldsExactly(HANDLE file, std::string_view expected) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) ||
        static_cast<std::uint64_t>(size.QuadPart) != expected.size()) {
        return false;
    }
    char buffer[65536];
    std::size_t offset = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) break;
        if (offset + got > expected.size() ||
            std::memcmp(buffer, expected.data() + offset, got) != 0) {
            return false;
        }
        offset += got;
    }
    return offset == expected.size();
}

}  // namespace

bool AttachSkinLibrary(const std::string& path, std::string_view expectedImage,
                       std::string_view skin, int hue, int saturation, int brightness) {
    // A whole path: the loader looks for a bare name in the program's and the system's
    // folders first, and would load another file than the one compared.
    char whole[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof whole, whole, nullptr);
    if (path.empty() || length == 0 || length >= sizeof whole) return false;
    const std::string full(whole, length);
    // Held open without write or delete sharing from the comparison to the load, so the file
    // that is loaded is the file that was compared.
    const HANDLE file = ::CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    HMODULE library = nullptr;
    if (HoldsExactly(file, expectedImage)) {
        library = ::LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ::CloseHandle(file);
    if (library == nullptr) return false;
    const auto attach = reinterpret_cast<AttachRes>(
        reinterpret_cast<void*>(::GetProcAddress(library, "SkinH_AttachRes")));
    if (attach == nullptr) {
        ::FreeLibrary(library);
        return false;
    }
    attach(reinterpret_cast<const unsigned char*>(skin.data()), static_cast<int>(skin.size()),
           nullptr, hue, saturation, brightness);
    return true;
}
