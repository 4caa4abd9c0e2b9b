#pragma once

#include <functional>
#include <string>
#include <string_view>

// The whole file's bytes; empty bytes when it is missing or cannot be read.
std::string ReadWholeFile(const std::string& path);

// Replaces the file with `bytes` atomically: a temporary file beside it is written, flushed
// and renamed over it, so a crash never leaves a truncated file. False when the path is
// empty or anything fails; the old file is then unchanged. Never shows a message. With
// `accept`, the rename waits for it to approve the temporary file as written (flushed,
// closed; e.g. a download read back whole), and a refusal is a failure too.
bool WriteWholeFile(const std::string& path, std::string_view bytes,
                    const std::function<bool(const std::string& written)>& accept = {});

// "<path>.tmp-<pid>-<tag>": the name of a temporary file this process writes for `path`.
std::string TemporaryNameFor(const std::string& path, std::string_view tag);

// Removes the temporary files of writes to `path` that a process no longer running left
// behind (killed during a save); those of running processes stay.
void RemoveStaleTemporaries(const std::string& path);

// The same for writes to any file in `directory`.
void RemoveStaleTemporariesIn(const std::string& directory);

// Whether a new file can be created beside `path` (its folder exists and takes new files),
// tried by creating and removing one: what an atomic replace of `path` needs.
bool CanCreateFileBeside(const std::string& path);

// Keeps `path` to its owner: a file there loses any group and other permission bits; with
// `create`, a missing one is made empty with mode 0600. False when neither could be done.
bool KeepFilePrivate(const std::string& path, bool create);

// Whether `path` is a file this process can open for reading (not a folder).
bool IsReadableFile(const std::string& path);

// The file a symbolic link at `path` points to; `path` itself when it is no link.
std::string LinkTarget(const std::string& path);

// A new empty file beside `target` (named by TemporaryNameFor), for a writer that fills it by
// name and then puts it in the target's place; removed unless that succeeds.
class ReplacementFile final {
  public:
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when it could not be made.
    bool ok() const { return !m_name.empty(); }
    const std::string& name() const { return m_name; }
    // Gives it the permission bits of a file it replaces, puts it on disk and renames it over
    // the target. False, and the file removed, when any step fails.
    bool Commit();
    void Discard();

  private:
    std::string m_target;
    std::string m_name;
    int m_fd = -1;  // held open from its creation on Linux
};
