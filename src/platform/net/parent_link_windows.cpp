#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/parent_link.h"

// The link is the pipe handle the parent let this process inherit, its number given as `link`.

namespace {

HANDLE LinkHandle(int link) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(link));
}

bool SendAll(HANDLE link, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD sent = 0;
        if (!::WriteFile(link, bytes.data(), static_cast<DWORD>(bytes.size()), &sent, nullptr) ||
            sent == 0) {
            return false;
        }
        bytes.remove_prefix(sent);
    }
    return true;
}

}  // namespace

bool SendLineToParent(int link, std::string_view line) {
    return SendAll(LinkHandle(link), std::string(line) + '\n');
}

bool ServeParentLink(int link) {
    const HANDLE handle = LinkHandle(link);
    if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
    // Reads and answers on this thread alone: the handle is synchronous, so a write from
    // another thread would wait behind the read.
    std::thread([handle] {
        char buffer[64];
        while (true) {
            DWORD got = 0;
            if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) || got == 0 ||
                !SendAll(handle, std::string_view(buffer, got))) {
                std::_Exit(0);
            }
        }
    }).detach();
    return true;
}
