#pragma once

#include <array>
#include <string>
#include <vector>

// How a setting's text is read: as it is, a whole number in [minimum, maximum], a server
// "host", "host:port" or "[v6]:port" (the range and default number are the port's), or one
// of a few words.
enum class SettingKind { kText, kNumber, kServer, kChoice };

// One setting of the lookup service. The environment variable `name` sets it and wins over
// the value kept under `storedKey` in the [service] group of zarkel.conf; a secret one is
// kept in the keyring instead. The data source dialog shows the settings that have a label.
struct SettingField {
    const char* name;
    const char* storedKey;
    SettingKind kind;
    long minimum = 0;
    long maximum = 0;
    bool secret = false;
    const char* label = nullptr;
    const char* defaultText = "";
    long defaultNumber = 0;
};

namespace setting {

inline constexpr SettingField kBaiduUrl{.name = "ZARKEL_LOOKUP_BAIDU_URL",
                                        .storedKey = "ZARKEL_LOOKUP_BAIDU_URL",
                                        .kind = SettingKind::kText,
                                        .defaultText = "https://www.baidu.com/s?wd=site%3A"};
inline constexpr SettingField kSogouUrl{.name = "ZARKEL_LOOKUP_SOGOU_URL",
                                        .storedKey = "ZARKEL_LOOKUP_SOGOU_URL",
                                        .kind = SettingKind::kText,
                                        .defaultText = "https://www.sogou.com/web?query=site%3A"};
inline constexpr SettingField kSo360Url{.name = "ZARKEL_LOOKUP_SO360_URL",
                                        .storedKey = "ZARKEL_LOOKUP_SO360_URL",
                                        .kind = SettingKind::kText,
                                        .defaultText = "https://www.so.com/s?q=site%3A"};
inline constexpr SettingField kWhoisServer{.name = "ZARKEL_LOOKUP_WHOIS_SERVER",
                                           .storedKey = "ZARKEL_LOOKUP_WHOIS_SERVER",
                                           .kind = SettingKind::kServer,
                                           .minimum = 1,
                                           .maximum = 65535,
                                           .defaultText = "whois.iana.org",
                                           .defaultNumber = 43};
inline constexpr SettingField kRankList{.name = "ZARKEL_LOOKUP_RANK_LIST",
                                        .storedKey = "ZARKEL_LOOKUP_RANK_LIST",
                                        .kind = SettingKind::kText,
                                        .label = "使用本地文件（每行“排名,域名”）："};
inline constexpr SettingField kRankListUrl{.name = "ZARKEL_LOOKUP_RANK_LIST_URL",
                                           .storedKey = "ZARKEL_LOOKUP_RANK_LIST_URL",
                                           .kind = SettingKind::kText,
                                           .defaultText = "https://tranco-list.eu/top-1m.csv.zip"};
inline constexpr SettingField kOprKey{.name = "ZARKEL_LOOKUP_OPR_KEY",
                                      .storedKey = "ZARKEL_LOOKUP_OPR_KEY",
                                      .kind = SettingKind::kText,
                                      .secret = true,
                                      .label = "Open PageRank 密钥（谷歌PR）："};
inline constexpr SettingField kOprUrl{
    .name = "ZARKEL_LOOKUP_OPR_URL",
    .storedKey = "ZARKEL_LOOKUP_OPR_URL",
    .kind = SettingKind::kText,
    .defaultText = "https://openpagerank.com/api/v1.0/getPageRank"};
inline constexpr SettingField kAizhanKey{.name = "ZARKEL_LOOKUP_AIZHAN_KEY",
                                         .storedKey = "ZARKEL_LOOKUP_AIZHAN_KEY",
                                         .kind = SettingKind::kText,
                                         .secret = true,
                                         .label = "爱站 API 密钥（百度权重、搜狗权重）："};
inline constexpr SettingField kAizhanUrl{.name = "ZARKEL_LOOKUP_AIZHAN_URL",
                                         .storedKey = "ZARKEL_LOOKUP_AIZHAN_URL",
                                         .kind = SettingKind::kText,
                                         .defaultText = "https://apistore.aizhan.com"};
inline constexpr SettingField kEngineIntervalMs{.name = "ZARKEL_LOOKUP_ENGINE_INTERVAL_MS",
                                                .storedKey = "ZARKEL_LOOKUP_ENGINE_INTERVAL_MS",
                                                .kind = SettingKind::kNumber,
                                                .minimum = 0,
                                                .maximum = 3600000,
                                                .label = "两次请求之间的间隔：",
                                                .defaultNumber = 2000};
inline constexpr SettingField kEngineBackoffS{.name = "ZARKEL_LOOKUP_ENGINE_BACKOFF_S",
                                              .storedKey = "ZARKEL_LOOKUP_ENGINE_BACKOFF_S",
                                              .kind = SettingKind::kNumber,
                                              .minimum = 0,
                                              .maximum = 86400,
                                              .label = "遇到验证页后暂停：",
                                              .defaultNumber = 300};
inline constexpr SettingField kCacheS{.name = "ZARKEL_LOOKUP_CACHE_S",
                                      .storedKey = "ZARKEL_LOOKUP_CACHE_S",
                                      .kind = SettingKind::kNumber,
                                      .minimum = 0,
                                      .maximum = 30 * 86400,
                                      .defaultNumber = 3600};
// The time-out of web and WHOIS requests alike; unset, each keeps its own.
inline constexpr SettingField kTimeoutS{.name = "ZARKEL_LOOKUP_TIMEOUT_S",
                                        .storedKey = "ZARKEL_LOOKUP_TIMEOUT_S",
                                        .kind = SettingKind::kNumber,
                                        .minimum = 1,
                                        .maximum = 600,
                                        .defaultNumber = 15};
inline constexpr SettingField kRdapBootstrap{.name = "ZARKEL_LOOKUP_RDAP_BOOTSTRAP",
                                             .storedKey = "ZARKEL_LOOKUP_RDAP_BOOTSTRAP",
                                             .kind = SettingKind::kText,
                                             .defaultText = "https://data.iana.org/rdap/dns.json"};
inline constexpr SettingField kRdapTimeoutS{.name = "ZARKEL_LOOKUP_RDAP_TIMEOUT_S",
                                            .storedKey = "ZARKEL_LOOKUP_RDAP_TIMEOUT_S",
                                            .kind = SettingKind::kNumber,
                                            .minimum = 1,
                                            .maximum = 600,
                                            .defaultNumber = 10};
// The pause between the starts of two requests of one identity to one RDAP server.
inline constexpr SettingField kRdapIntervalMs{.name = "ZARKEL_LOOKUP_RDAP_INTERVAL_MS",
                                              .storedKey = "ZARKEL_LOOKUP_RDAP_INTERVAL_MS",
                                              .kind = SettingKind::kNumber,
                                              .minimum = 0,
                                              .maximum = 60000,
                                              .defaultNumber = 200};
inline constexpr SettingField kAheadHosts{.name = "ZARKEL_LOOKUP_AHEAD_HOSTS",
                                          .storedKey = "ZARKEL_LOOKUP_AHEAD_HOSTS",
                                          .kind = SettingKind::kNumber,
                                          .minimum = 0,
                                          .maximum = 1000,
                                          .defaultNumber = 32};
inline constexpr SettingField kAheadLookups{.name = "ZARKEL_LOOKUP_AHEAD_LOOKUPS",
                                            .storedKey = "ZARKEL_LOOKUP_AHEAD_LOOKUPS",
                                            .kind = SettingKind::kNumber,
                                            .minimum = 1,
                                            .maximum = 256,
                                            .defaultNumber = 16};
// Request bodies being received and run plans held, all clients together.
inline constexpr SettingField kBodyBudgetMib{.name = "ZARKEL_LOOKUP_BODY_BUDGET_MIB",
                                             .storedKey = "ZARKEL_LOOKUP_BODY_BUDGET_MIB",
                                             .kind = SettingKind::kNumber,
                                             .minimum = 1,
                                             .maximum = 65536,
                                             .defaultNumber = 256};
// Connections still sending their request, from one peer address.
inline constexpr SettingField kPeerConnections{.name = "ZARKEL_LOOKUP_PEER_CONNECTIONS",
                                               .storedKey = "ZARKEL_LOOKUP_PEER_CONNECTIONS",
                                               .kind = SettingKind::kNumber,
                                               .minimum = 1,
                                               .maximum = 4096,
                                               .defaultNumber = 64};
// "allow" or "refuse"; unset, by the address the service listens on.
inline constexpr SettingField kPrivateTargets{.name = "ZARKEL_LOOKUP_PRIVATE_TARGETS",
                                              .storedKey = "ZARKEL_LOOKUP_PRIVATE_TARGETS",
                                              .kind = SettingKind::kChoice};

// The Redis whose shared state the service joins ("redis://..." or "unix://..."); unset,
// everything stays in the service's own memory.
inline constexpr SettingField kRedis{
    .name = "ZARKEL_LOOKUP_REDIS", .storedKey = "ZARKEL_LOOKUP_REDIS", .kind = SettingKind::kText};

// The egress identities (settings/egress_list.h): the list itself, or a file holding it.
inline constexpr SettingField kEgress{.name = "ZARKEL_LOOKUP_EGRESS",
                                      .storedKey = "ZARKEL_LOOKUP_EGRESS",
                                      .kind = SettingKind::kText,
                                      .defaultText = "direct"};
inline constexpr SettingField kEgressFile{.name = "ZARKEL_LOOKUP_EGRESS_FILE",
                                          .storedKey = "ZARKEL_LOOKUP_EGRESS_FILE",
                                          .kind = SettingKind::kText};

// The whole entries of the list that carry a proxy password, one per line: a secret, so the
// dialog keeps them in the keyring and the list in the file holds no password
// (settings/egress_setting.h).
inline constexpr SettingField kEgressPasswords{.name = "ZARKEL_LOOKUP_EGRESS_PASSWORDS",
                                               .storedKey = "ZARKEL_LOOKUP_EGRESS_PASSWORDS",
                                               .kind = SettingKind::kText,
                                               .secret = true};

// 1: site pages, WHOIS and the keyed providers go out through the egress identities in turn
// too; 0: directly.
inline constexpr SettingField kEgressAll{.name = "ZARKEL_LOOKUP_EGRESS_ALL",
                                         .storedKey = "ZARKEL_LOOKUP_EGRESS_ALL",
                                         .kind = SettingKind::kNumber,
                                         .minimum = 0,
                                         .maximum = 1,
                                         .defaultNumber = 0};

// The name the machine's own address ("direct") goes by in the pace shared on Redis.
inline constexpr SettingField kDirectName{.name = "ZARKEL_LOOKUP_DIRECT_NAME",
                                          .storedKey = "ZARKEL_LOOKUP_DIRECT_NAME",
                                          .kind = SettingKind::kText,
                                          .defaultText = "direct"};

inline constexpr std::array<const SettingField*, 28> kAll = {
    &kBaiduUrl,         &kSogouUrl,       &kSo360Url,   &kWhoisServer,  &kRankList,
    &kRankListUrl,      &kOprKey,         &kOprUrl,     &kAizhanKey,    &kAizhanUrl,
    &kEngineIntervalMs, &kEngineBackoffS, &kCacheS,     &kTimeoutS,     &kRdapBootstrap,
    &kRdapTimeoutS,     &kRdapIntervalMs, &kAheadHosts, &kAheadLookups, &kBodyBudgetMib,
    &kPeerConnections,  &kPrivateTargets, &kEgress,     &kEgressFile,   &kEgressPasswords,
    &kEgressAll,        &kRedis,          &kDirectName};

}  // namespace setting

// The field whose environment variable is `name`; null when none is.
const SettingField* FindSetting(const char* name);

// The names of the secret settings (kept in the keyring).
std::vector<std::string> SecretSettingNames();
