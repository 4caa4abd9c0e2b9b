/*
 * Provides the POSIX side of whole-file reads and atomic replaces. A write goes to a temporary
 * file named by TemporaryNameFor beside the target, is flushed with fsync and is renamed over the
 * target. The process id in that name lets stale-file removal delete leftovers of processes that
 * have ended. ReplacementFile splits the same steps between a writer that fills the file by name
 * and Commit.
 */
#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/temporary_name.h"

std::string ReadWholeFile(const std::string& path) {
    if (path.empty()) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried, not treated as an error.
            if (errno == EINTR) continue;
            bytes.clear();  // unreadable (a directory, an I/O error) reads as empty
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked; the rest goes in the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// A fresh file beside `path`, created with 0666 so the umask applies as to any new file
// (changing the umask itself would race with other threads creating files).
static int CreateTemporaryBeside(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter gives each try in this process a new name. Only a clash with an existing
        // name is retried, up to 100 times; any other error returns -1 at once.
        temp = TemporaryNameFor(path, std::to_string(counter++));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes,
                    const std::function<bool(const std::string& written)>& accept) {
    if (path.empty()) return false;
    std::string temp;
    const int fd = CreateTemporaryBeside(path, temp);
    if (fd < 0) return false;
    struct stat old {};
    // When no file exists there yet, the temporary keeps the mode the umask gave it.
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep its mode
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The temporary is closed before accept sees it, and it is removed on any failure so nothing
    // is left beside the target.
    if (!written || !closed || (accept && !accept(temp)) ||
        std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::string TemporaryNameFor(const std::string& path, std::string_view tag) {
    // Stale-file removal reads the process id in this name to tell whether the writer still runs.
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::string(tag);
}

namespace {

bool ProcessIsGone(long pid) {
    if (pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 only probes. ESRCH means no such process, while EPERM, from a process of another
    // user, counts as still running. The current process's own temporaries are never removed.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStale(const std::string& directory, std::string_view only) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // A name is kept unless TemporaryOwner yields an id whose process is shown to be gone.
        if (!ProcessIsGone(TemporaryOwner(name, only))) continue;
        struct stat info {};
        // Regular files only, and never through a link.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a.txt" splits into "." and "a.txt", and "/x" into "/" and "x". A path ending in a slash has
    // an empty name, and RemoveStaleTemporaries then does nothing.
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    const auto [directory, name] = SplitPath(path);
    if (!name.empty()) RemoveStale(directory, name);
}

void RemoveStaleTemporariesIn(const std::string& directory) {
    RemoveStale(directory, {});
}

bool CanCreateFileBeside(const std::string& path) {
    struct stat target {};
    // A folder at the path is refused: a file could be made beside it, but a file cannot be
    // renamed over a folder.
    if (path.empty() || (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))) {
        return false;
    }
    std::string probe;
    const int fd = CreateTemporaryBeside(path, probe);
    if (fd < 0) return false;
    ::close(fd);
    std::remove(probe.c_str());
    return true;
}

bool IsReadableFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool file = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return file;
}

bool KeepFilePrivate(const std::string& path, bool create) {
    if (path.empty()) return false;
    if (create) {
        // O_EXCL separates making a new file from finding an existing one; an existing file goes
        // on to the mode check.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return ::close(fd) == 0;
        if (errno != EEXIST) return false;
    }
    struct stat info {};
    // lstat refuses a symbolic link at the path instead of following it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & 077) == 0) return true;
    // 07700 keeps the owner and special bits and clears the group and other bits: mode 0644
    // becomes 0600.
    return ::chmod(path.c_str(), info.st_mode & 07700) == 0;
}

std::string LinkTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    // realpath resolves the whole chain of links and the folders above them; when it fails, the
    // path comes back unchanged.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

ReplacementFile::ReplacementFile(const std::string& target) : m_target(target) {
    // The descriptor stays open until Commit or Discard. An empty name marks a file that could not
    // be made.
    m_fd = CreateTemporaryBeside(target, m_name);
    if (m_fd < 0) m_name.clear();
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Commit() {
    if (!ok()) return false;
    bool written = true;
    struct stat old {};
    if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        written = ::fchmod(m_fd, old.st_mode & 07777) == 0;
    }
    // On disk before it takes the old file's place, so a crash leaves one of the two whole.
    written = written && ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!written || !closed || std::rename(m_name.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    // The name is cleared so the destructor's Discard does not delete the file now at the target.
    m_name.clear();
    return true;
}

void ReplacementFile::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_name.empty()) ::unlink(m_name.c_str());
    m_name.clear();
}
