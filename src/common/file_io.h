#pragma once

#include <functional>
#include <string>
#include <string_view>

// The whole file's bytes; empty bytes when it is missing or cannot be read.
std::string ReadWholeFile(const std::string& path);

// Replaces the file with `bytes` atomically: a temporary file beside it is written, flushed
// and renamed over it, so a crash never leaves a truncated file. False when the path is
// empty or anything fails; the old file is then unchanged. Never shows a message.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// The same, renamed over `path` only once `accept` has approved the temporary file as written
// (flushed, closed; e.g. a download read back whole). False when it refuses, too.
bool WriteWholeFile(const std::string& path, std::string_view bytes,
                    const std::function<bool(const std::string& written)>& accept);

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
