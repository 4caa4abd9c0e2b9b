/*
 * Builds ServiceSettings from named variables. ServiceSettingsFrom reads each field of the setting
 * table through a lookup function and keeps the default when a value is empty, out of range or
 * malformed. The two entry points supply either getenv alone or getenv over a stored map. Helpers
 * parse numbers, the WHOIS server with its optional port, and the egress identity list from a
 * variable or a file. The file also decides whether a URL may carry an API key and whether private
 * targets are refused for a bind address.
 */
#include "service/service_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/user_folders.h"
#include "settings/egress_setting.h"

namespace {

// The whole text must be a base-10 number within [min, max]. Input such as "12x", an empty text or
// an out-of-range number leaves `value` untouched.
bool ReadNumber(const char* text, long min, long max, long& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

void ReadText(const char* text, std::string& value) {
    if (text != nullptr && *text != '\0') value = text;
}

// "host", "host:port" or "[v6]:port".
void ReadServer(const char* text, std::string& host, int& port) {
    if (text == nullptr || *text == '\0') return;
    std::string value = text;
    std::string portText;
    // In the bracketed form, the text inside the brackets is the host and anything after "]:" is
    // the port: "[::1]:4343" gives host "::1" and port 4343.
    if (value.front() == '[') {
        const std::size_t close = value.find(']');
        if (close == std::string::npos) return;
        if (close + 1 < value.size() && value[close + 1] == ':') portText = value.substr(close + 2);
        value = value.substr(1, close - 1);
    } else if (value.find(':') == value.rfind(':') && value.find(':') != std::string::npos) {
        portText = value.substr(value.find(':') + 1);
        value.erase(value.find(':'));
    }
    // Starting from the current port lets a text without a port keep it. A bad port leaves both
    // host and port unchanged.
    long parsed = port;
    if (!portText.empty() && !ReadNumber(portText.c_str(), setting::kWhoisServer.minimum,
                                         setting::kWhoisServer.maximum, parsed)) {
        return;
    }
    host = value;
    port = static_cast<int>(parsed);
}

// The identity list file, whole, or why it cannot be used (missing, unreadable, larger than
// any list needs).
std::optional<std::string> ReadEgressFile(const char* path, std::string& problem) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        problem = "does not exist";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // Reads one byte more than the limit, so a file over the limit is detected without reading all
    // of it.
    std::string text(kLargestEgressText + 1, '\0');
    if (in.is_open()) in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so it passes; gcount then
    // gives its real length.
    if (!in.is_open() || in.bad()) {
        problem = "cannot be read";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    if (text.size() > kLargestEgressText) {
        problem = "is larger than " + std::to_string(kLargestEgressText >> 20) + " MiB";
        return std::nullopt;
    }
    return text;
}

void ReadEgress(const char* list, const char* file, ServiceSettings& s) {
    std::string text;
    // The inline list wins over the file; with neither given, the defaults stay.
    if (list != nullptr && *list != '\0') {
        text = list;
    } else if (file != nullptr && *file != '\0') {
        std::string problem;
        std::optional<std::string> read = ReadEgressFile(file, problem);
        if (!read) {
            s.egressFileProblem = std::string(file) + " " + problem;
            return;
        }
        text = std::move(*read);
    } else {
        return;
    }
    EgressList parsed = ParseEgressList(text);
    // Refusals are kept even when no entry is good, and in that case `egress` keeps its default
    // single entry.
    s.egressRefused = std::move(parsed.refused);
    if (!parsed.entries.empty()) s.egress = std::move(parsed.entries);
}

}  // namespace

ServiceSettings ServiceSettingsFrom(const std::function<const char*(const char*)>& lookup) {
    using namespace setting;
    const auto text = [&lookup](const SettingField& field, std::string& value) {
        ReadText(lookup(field.name), value);
    };
    // One `value` is shared by every `number` call. It is read only right after a call that
    // returned true, so a failed read never carries over an earlier number.
    long value = 0;
    const auto number = [&lookup, &value](const SettingField& field) {
        return ReadNumber(lookup(field.name), field.minimum, field.maximum, value);
    };
    ServiceSettings s;
    text(kBaiduUrl, s.baiduUrl);
    text(kSogouUrl, s.sogouUrl);
    text(kSo360Url, s.so360Url);
    ReadServer(lookup(kWhoisServer.name), s.whoisServer, s.whoisPort);
    text(kRankList, s.rankListPath);
    text(kOprKey, s.openPageRankKey);
    text(kOprUrl, s.openPageRankUrl);
    text(kRankListUrl, s.rankListUrl);
    text(kAizhanKey, s.aizhanKey);
    text(kAizhanUrl, s.aizhanUrl);
    s.cacheFolder = ProgramFolder(CacheHome(UserFoldersFrom(lookup)));
    s.rankCacheDirectory = s.cacheFolder;
    if (number(kEngineIntervalMs)) s.engineInterval = std::chrono::milliseconds(value);
    if (number(kEngineBackoffS)) s.engineBackoff = std::chrono::seconds(value);
    if (number(kCacheS)) s.cacheLifetime = std::chrono::seconds(value);
    // A single timeout setting drives both the page-fetch timeout and the WHOIS timeout.
    if (number(kTimeoutS)) {
        s.fetchTimeout = std::chrono::seconds(value);
        s.whoisTimeout = std::chrono::seconds(value);
    }
    text(kRdapBootstrap, s.rdapBootstrapUrl);
    if (number(kRdapTimeoutS)) s.rdapTimeout = std::chrono::seconds(value);
    if (number(kRdapIntervalMs)) s.rdapInterval = std::chrono::milliseconds(value);
    if (number(kAheadHosts)) s.aheadHosts = static_cast<std::size_t>(value);
    if (number(kAheadLookups)) s.aheadLookups = static_cast<std::size_t>(value);
    text(kRedis, s.redis);
    text(kDirectName, s.directName);
    // Converts MiB to bytes: 64 gives 64 << 20 = 67108864.
    if (number(kBodyBudgetMib)) s.bodyBudgetBytes = static_cast<std::size_t>(value) << 20;
    if (number(kPeerConnections)) s.pendingPerPeer = static_cast<std::size_t>(value);
    ReadEgress(lookup(kEgress.name), lookup(kEgressFile.name), s);
    if (number(kEgressAll)) s.egressAll = value != 0;
    s.access = ReadAccessToken(lookup);
    // Only the exact words "allow" and "refuse" change the default; any other text keeps the
    // choice by bind address.
    if (const char* targets = lookup(kPrivateTargets.name); targets != nullptr) {
        const std::string_view t = targets;
        if (t == "allow") s.privateTargets = ServiceSettings::PrivateTargets::kAllow;
        if (t == "refuse") s.privateTargets = ServiceSettings::PrivateTargets::kRefuse;
    }
    return s;
}

ServiceSettings ServiceSettingsFromEnvironment() {
    return ServiceSettingsFrom([](const char* name) { return std::getenv(name); });
}

ServiceSettings ServiceSettingsFromEnvironmentAnd(const StoredSettings& stored) {
    return ServiceSettingsFrom([&stored](const char* name) -> const char* {
        // An empty variable counts as unset, as everywhere in these settings.
        if (const char* set = std::getenv(name); set != nullptr && *set != '\0') return set;
        // Stored values are found by the field's stored key when the name is in the table, else by
        // the name itself. The pointer returned points into `stored`, which ReadText and
        // ReadNumber copy or parse at once.
        const SettingField* field = FindSetting(name);
        const auto found = stored.find(std::string_view(field ? field->storedKey : name));
        return found == stored.end() ? nullptr : found->second.c_str();
    });
}

bool KeySafeUrl(std::string_view url) {
    if (url.starts_with("https://")) return true;
    if (!url.starts_with("http://")) return false;
    url.remove_prefix(7);
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (url.starts_with(host) &&
            (url.size() == host.size() || url[host.size()] == ':' || url[host.size()] == '/')) {
            return true;
        }
    }
    return false;
}

bool RefusesPrivateTargets(const ServiceSettings& settings, const std::string& bindAddress) {
    switch (settings.privateTargets) {
        case ServiceSettings::PrivateTargets::kAllow:
            return false;
        case ServiceSettings::PrivateTargets::kRefuse:
            return true;
        case ServiceSettings::PrivateTargets::kByBindAddress:
            break;
    }
    // When the choice is left to the bind address, private targets are refused unless only this
    // machine can connect.
    return !LoopbackAddress(bindAddress);
}

bool LoopbackAddress(const std::string& bindAddress) {
    // Everything else (0.0.0.0, ::, a LAN or public address) is reachable by others.
    return bindAddress == "localhost" || bindAddress.rfind("127.", 0) == 0 || bindAddress == "::1";
}
