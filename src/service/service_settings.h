#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/access_token.h"
#include "settings/egress_list.h"
#include "settings/setting_fields.h"

// Where the service finds each figure and how politely it asks. Every field has an
// environment variable (see ServiceSettingsFrom) and its default in the setting table;
// tests point the addresses at loopback.
struct ServiceSettings {
    // Search pages; the percent-encoded host is appended to each.
    std::string baiduUrl = setting::kBaiduUrl.defaultText;
    std::string sogouUrl = setting::kSogouUrl.defaultText;
    std::string so360Url = setting::kSo360Url.defaultText;
    // The WHOIS root that refers to each top-level domain's server; the port applies to the
    // referred servers too.
    std::string whoisServer = setting::kWhoisServer.defaultText;
    int whoisPort = static_cast<int>(setting::kWhoisServer.defaultNumber);
    std::chrono::milliseconds engineInterval{setting::kEngineIntervalMs.defaultNumber};
    std::chrono::seconds engineBackoff{setting::kEngineBackoffS.defaultNumber};
    // An engine, provider or the rank list's server that could not be reached is left alone
    // this long, doubling with each failure up to the longest.
    std::chrono::milliseconds unreachablePause{5000};
    std::chrono::milliseconds unreachablePauseLongest{std::chrono::minutes(5)};
    std::string rankListPath;  // "rank,domain" lines; empty: the list below, downloaded
    // The public top-million list, downloaded into rankCacheDirectory on first need and
    // renewed after rankListMaxAge; no cache directory means no list.
    std::string rankListUrl = setting::kRankListUrl.defaultText;
    std::string rankCacheDirectory;
    std::chrono::hours rankListMaxAge{7 * 24};
    std::string openPageRankKey;
    std::string openPageRankUrl = setting::kOprUrl.defaultText;
    // The aizhan API store key and address: Baidu and Sogou weight (baidupr, sogoupr).
    std::string aizhanKey;
    std::string aizhanUrl = setting::kAizhanUrl.defaultText;
    // How long the first weight lookup waits for others to share its request.
    std::chrono::milliseconds aizhanBatchWindow{250};
    std::chrono::seconds cacheLifetime{setting::kCacheS.defaultNumber};
    std::chrono::milliseconds fetchTimeout{std::chrono::seconds(setting::kTimeoutS.defaultNumber)};
    std::chrono::milliseconds whoisTimeout{10000};
    std::chrono::milliseconds dnsTimeout{5000};
    // IANA's list of the RDAP server of each top-level domain, and the time-out of an RDAP
    // request. The list is kept in `cacheFolder` (empty: in memory only).
    std::string rdapBootstrapUrl = setting::kRdapBootstrap.defaultText;
    std::chrono::milliseconds rdapTimeout{
        std::chrono::seconds(setting::kRdapTimeoutS.defaultNumber)};
    std::string cacheFolder;  // $XDG_CACHE_HOME/zarkel or ~/.cache/zarkel
    // Between the starts of two requests of one egress identity to one RDAP server.
    std::chrono::milliseconds rdapInterval{setting::kRdapIntervalMs.defaultNumber};
    // Working ahead of a program that tells its run plan: hosts past the one it is at
    // (0: no working ahead), and lookups under way at once for that work.
    std::size_t aheadHosts = setting::kAheadHosts.defaultNumber;
    std::size_t aheadLookups = setting::kAheadLookups.defaultNumber;
    // Bytes of request bodies being received and run plans held, all clients together.
    std::size_t bodyBudgetBytes = static_cast<std::size_t>(setting::kBodyBudgetMib.defaultNumber)
                                  << 20;
    // Connections still sending their request from one peer address; more are refused.
    std::size_t pendingPerPeer = setting::kPeerConnections.defaultNumber;

    // The egress identities the engines' requests spread over (ZARKEL_LOOKUP_EGRESS, or
    // the file ZARKEL_LOOKUP_EGRESS_FILE): `direct` alone when unset or when no entry is good;
    // the refused entries are kept to be told.
    std::vector<EgressEntry> egress{EgressEntry{}};
    std::vector<EgressRefusal> egressRefused;
    // Site pages, WHOIS and the keyed providers through the identities in turn as well; else
    // (the default) they go out directly.
    bool egressAll = setting::kEgressAll.defaultNumber != 0;
    // "PATH why" when ZARKEL_LOOKUP_EGRESS_FILE names a file that cannot be used; the list is
    // then `direct` alone.
    std::string egressFileProblem;
    // An identity that failed this many times in a row is set aside for the pause, doubling
    // with each time up to the longest.
    std::size_t egressFailuresInARow = 3;
    std::chrono::milliseconds egressPause{10000};
    std::chrono::milliseconds egressPauseLongest{std::chrono::minutes(10)};

    // The Redis shared with other services (ZARKEL_LOOKUP_REDIS, see RedisAddress); empty:
    // none.
    std::string redis;
    // The name the machine's own address goes by in the pace shared there: services behind
    // one public address give the same one.
    std::string directName = setting::kDirectName.defaultText;

    // The bearer token every request must carry (ZARKEL_SERVICE_TOKEN or its file); an
    // error when one is named but cannot be used.
    AccessToken access;

    // Fetching loopback, private and link-local sites: refused when the service listens
    // beyond loopback, unless set otherwise.
    enum class PrivateTargets { kByBindAddress, kAllow, kRefuse };
    PrivateTargets privateTargets = PrivateTargets::kByBindAddress;
};

// Reads the variables of the setting table through `lookup` (getenv in the program); unset
// or unreadable values keep their defaults. The cache folder is the user's XDG cache folder
// as `lookup` names it.
ServiceSettings ServiceSettingsFrom(const std::function<const char*(const char*)>& lookup);
ServiceSettings ServiceSettingsFromEnvironment();

// Stored settings by stored key (the user's config file), under the environment: a variable
// that is set wins over the stored value.
using StoredSettings = std::map<std::string, std::string, std::less<>>;
ServiceSettings ServiceSettingsFromEnvironmentAnd(const StoredSettings& stored);

// Whether a destination may receive an API key: https, or plain http to loopback (tests).
bool KeySafeUrl(std::string_view url);

// Whether sites on non-public addresses are refused for a service bound to `bindAddress`.
bool RefusesPrivateTargets(const ServiceSettings& settings, const std::string& bindAddress);

// Whether only this machine can reach a service bound to `bindAddress`.
bool LoopbackAddress(const std::string& bindAddress);
