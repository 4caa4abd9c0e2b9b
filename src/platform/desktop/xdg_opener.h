#pragma once

#include <string>

#include "common/shell_opener.h"

// Hands pages and files to the desktop through `xdg-open ARG`, found on PATH at each call and
// started detached in its own session: the caller neither waits for it nor leaves a zombie.
// On Windows through the shell's "open" verb: the default browser, or the file's program.
class XdgOpener final : public ShellOpener {
  public:
    // The code page 936 address goes over as UTF-8; without a scheme it is http:// + address.
    void OpenInExplorer(const Text& address) override;
    // The file goes over as its absolute path.
    void OpenFile(const std::string& path) override;
};

// The argument OpenInExplorer hands over for `address` (UTF-8).
std::string BrowserArgument(const Text& address);

// The same for the Windows shell, which runs what a file: address names and hands other
// schemes to whatever registered them: only http and https go over as they are, any other
// address as http:// + address, so a line of a list can only ever open a web page.
std::string ShellWebArgument(const Text& address);
