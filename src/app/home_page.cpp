/*
 * Picks the home page: a non-empty setting serves as both address and title. Otherwise the
 * installed about.html or the one beside the program is used, as a percent-encoded file URL.
 */
#include "app/home_page.h"

#include <filesystem>
#include <system_error>

#include "app/file_layout.h"
#include "protocol/percent_encoding.h"

namespace {

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string AboutPageFile(const std::string& programDirectory) {
    // The installed copy is preferred over one in the program's folder.
    for (const std::string& candidate : {InstalledDataDirectory(programDirectory) + "/about.html",
                                         programDirectory + "/about.html"}) {
        if (IsRegularFile(candidate)) return candidate;
    }
    return {};
}

Text FileUrl(const std::string& path) {
    Text url = "file://";
    // Only unreserved bytes and slashes stay as they are, so blanks and other bytes of the path
    // become %XX escapes.
    AppendPercentEncoded(url, path, KeptBytes::kUnreservedAndSlash);
    return url;
}

HomePage ChooseHomePage(std::string_view setting, const std::string& programDirectory) {
    if (!setting.empty()) return {Text(setting), Text(setting)};
    const std::string about = AboutPageFile(programDirectory);
    // A build always carries the page; should it be gone, the place it belongs is opened.
    return {FileUrl(about.empty() ? programDirectory + "/about.html" : about), "关于Zarkel"};
}
