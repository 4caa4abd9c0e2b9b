/*
 * Provides the Windows side of the same file calls: whole-file reads, atomic replaces through a
 * temporary file and MoveFileExA, and removal of temporaries left by processes that have ended.
 * OwnedFile closes each handle at scope end, so early returns need no explicit cleanup. Here no
 * permission bits are copied or cleared and LinkTarget resolves nothing. ReplacementFile keeps
 * only a name: the writer opens the file by name, and Commit reopens it to flush it.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "common/file_io.h"
#include "common/temporary_name.h"

// The Windows side of file_io.cpp. Paths are in the narrow code page the C library opens
// files with. A file's privacy is its folder's access list there: the profile's folders are
// the user's own, so permission bits have nothing to keep.

namespace {

class OwnedFile final {
  public:
    explicit OwnedFile(HANDLE handle) : m_handle(handle) {}
    ~OwnedFile() { Close(); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    bool Close() {
        // Close on a handle that is already closed reports success, so a second Close, or the
        // destructor after one, does nothing more.
        const bool closed = !ok() || ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE m_handle;
};

HANDLE OpenForReading(const std::string& path) {
    // The file is shared for reading, writing and deleting, so this reader does not block others
    // that write, replace or remove the file meanwhile.
    return ::CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so the bytes go out in pieces of at most 1 GiB.
        const DWORD chunk =
            bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A write that moves no bytes counts as a failure, so the loop cannot spin on it.
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// A fresh file beside `path`; other processes may open it by name meanwhile.
HANDLE CreateTemporaryBeside(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryNameFor(path, std::to_string(counter++));
        const HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CREATE_NEW fails with ERROR_FILE_EXISTS on a name clash. Only that failure is retried,
        // with the next counter value, up to 100 times.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Replaces `target` in one step, written through to the disk.
bool ReplaceWith(const std::string& temp, const std::string& target) {
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk. Without
    // MOVEFILE_REPLACE_EXISTING, an existing target would make the move fail.
    return ::MoveFileExA(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ProcessIsGone(long pid) {
    if (pid <= 0 || static_cast<DWORD>(pid) == ::GetCurrentProcessId()) return false;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // OpenProcess fails with ERROR_INVALID_PARAMETER for an id that names no process. Other
    // failures, such as access denied, count as still running.
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    // A process that has exited but is still held open elsewhere is signalled, so it counts as
    // gone.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

void RemoveStale(const std::string& directory, std::string_view only) {
    const std::string folder = directory.empty() ? "." : directory;
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Files only, and never through a link.
        const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // Attributes are checked first, so the owner is looked up only for plain files.
        if ((entry.dwFileAttributes & notPlain) != 0) continue;
        if (!ProcessIsGone(TemporaryOwner(entry.cFileName, only))) continue;
        ::DeleteFileA((folder + "\\" + entry.cFileName).c_str());
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return {".", path};
    // Either separator splits: C:\dir\a gives C:\dir and a. A leading separator keeps just that
    // one character as the folder.
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    if (path.empty()) return {};
    OwnedFile file(OpenForReading(path));
    if (!file.ok()) return {};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        // A read that fails partway returns nothing, not the part read so far.
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return {};
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes,
                    const std::function<bool(const std::string& written)>& accept) {
    if (path.empty()) return false;
    std::string temp;
    OwnedFile file(CreateTemporaryBeside(path, temp));
    if (!file.ok()) return false;
    // FlushFileBuffers puts the data on disk before the move takes the target's place.
    const bool written = WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
    const bool closed = file.Close();
    // The handle is closed before accept sees the file; on any failure the temporary is deleted.
    if (!written || !closed || (accept && !accept(temp)) || !ReplaceWith(temp, path)) {
        ::DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

std::string TemporaryNameFor(const std::string& path, std::string_view tag) {
    return path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::string(tag);
}

void RemoveStaleTemporaries(const std::string& path) {
    const auto [directory, name] = SplitPath(path);
    if (!name.empty()) RemoveStale(directory, name);
}

void RemoveStaleTemporariesIn(const std::string& directory) {
    RemoveStale(directory, {});
}

bool CanCreateFileBeside(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (path.empty() ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        return false;
    }
    std::string probe;
    OwnedFile file(CreateTemporaryBeside(path, probe));
    if (!file.ok()) return false;
    file.Close();
    ::DeleteFileA(probe.c_str());
    return true;
}

bool IsReadableFile(const std::string& path) {
    // A folder does not open without backup semantics, so an open handle is a file.
    OwnedFile file(OpenForReading(path));
    return file.ok();
}

bool KeepFilePrivate(const std::string& path, bool create) {
    if (path.empty()) return false;
    if (create) {
        // No sharing is allowed while the file is created. CREATE_NEW tells a new file from an
        // existing one, and an existing one then only has to be a file, not a folder.
        OwnedFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.ok()) return file.Close();
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string LinkTarget(const std::string& path) {
    return path;
}

ReplacementFile::ReplacementFile(const std::string& target) : m_target(target) {
    // The handle closes when the constructor returns; only the name is kept, for the writer to
    // open.
    OwnedFile file(CreateTemporaryBeside(target, m_name));
    if (!file.ok()) m_name.clear();
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Commit() {
    if (!ok()) return false;
    // On disk before it takes the old file's place, so a crash leaves one of the two whole.
    OwnedFile file(::CreateFileA(m_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The file is reopened by name only to flush what the writer put in it.
    const bool flushed = file.ok() && ::FlushFileBuffers(file.get());
    if (!file.Close() || !flushed || !ReplaceWith(m_name, m_target)) {
        Discard();
        return false;
    }
    // The name is cleared so the destructor does not delete the file now at the target.
    m_name.clear();
    return true;
}

void ReplacementFile::Discard() {
    // Only the name is held here, so discarding is a delete by name.
    if (!m_name.empty()) ::DeleteFileA(m_name.c_str());
    m_name.clear();
}
