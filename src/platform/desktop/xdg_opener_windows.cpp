#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/desktop/xdg_opener.h"

namespace {

std::wstring Wide(UINT page, const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(page, 0, text.data(), size, wide.data(), needed);
    return wide;
}

// The shell returns at once; what it starts is not this program's child.
void ShellOpen(const std::wstring& target) {
    if (target.empty()) return;
    ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void XdgOpener::OpenInExplorer(const Text& address) {
    ShellOpen(Wide(CP_UTF8, ShellWebArgument(address)));
}

void XdgOpener::OpenFile(const std::string& path) {
    if (path.empty()) return;
    // Paths are in the narrow code page the C library opens files with.
    char absolute[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof absolute, absolute, nullptr);
    const bool whole = length > 0 && length < sizeof absolute;
    ShellOpen(Wide(CP_ACP, whole ? std::string(absolute, length) : path));
}
