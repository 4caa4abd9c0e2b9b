#include "service/redis/redis_replica_roster.h"

#include <algorithm>

namespace {

constexpr std::string_view kPrefix = "zarkel:replica:";
constexpr std::size_t kMaxVersionBytes = 64;
constexpr int kMaxScanRounds = 64;
// Redis's own clock, so that the replicas' clocks do not matter.
constexpr std::string_view kAnnounce =
    "redis.call('set', KEYS[1], redis.call('time')[1] .. ' ' .. ARGV[1], 'EX', ARGV[2]) "
    "return 1";

// Decimal seconds of at most 12 digits.
std::optional<long long> Seconds(std::string_view digits) {
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string ReplicaKeyName(std::string_view name, std::size_t limit) {
    std::string out(name.substr(0, limit));
    for (char& c : out) {
        if (c < 0x20 || c > 0x7e) c = '?';
    }
    return out;
}

RedisReplicaRoster::RedisReplicaRoster(RedisLink& link, Options options)
    : m_link(link), m_options(options) {}

RedisReplicaRoster::~RedisReplicaRoster() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    if (m_announcer.joinable()) m_announcer.join();
}

void RedisReplicaRoster::Announce(const std::string& key) {
    m_link.Command(
        {"EVAL", kAnnounce, "1", key, ZARKEL_VERSION, std::to_string(m_options.life.count())});
}

void RedisReplicaRoster::Join(std::string name) {
    std::lock_guard lock(m_mutex);
    if (m_announcer.joinable()) return;
    const std::string key = std::string(kPrefix) + ReplicaKeyName(name, kMaxNameBytes);
    m_announcer = std::thread([this, key] {
        std::unique_lock held(m_mutex);
        do {
            held.unlock();
            Announce(key);
            held.lock();
        } while (!m_wake.wait_for(held, m_options.every, [this] { return m_ending; }));
        held.unlock();
        // A replica that stops says so at once instead of lingering for a minute.
        m_link.Command({"DEL", key});
    });
}

std::optional<std::vector<ReplicaSeen>> RedisReplicaRoster::Seen() {
    const auto now = m_link.Command({"TIME"});
    if (!now || now->elements.empty() || !now->elements[0].IsString()) return std::nullopt;
    const auto nowSeconds = Seconds(now->elements[0].text);
    if (!nowSeconds) return std::nullopt;

    std::vector<std::string> keys;
    const std::string pattern = std::string(kPrefix) + "*";
    std::string cursor = "0";
    for (int round = 0; round < kMaxScanRounds && keys.size() < kMaxReplicas; ++round) {
        const auto reply = m_link.Command({"SCAN", cursor, "MATCH", pattern, "COUNT", "500"});
        if (!reply || reply->elements.size() != 2 || !reply->elements[0].IsString()) {
            return std::nullopt;
        }
        for (const RedisReply& key : reply->elements[1].elements) {
            if (key.IsString() && key.text.size() <= kPrefix.size() + kMaxNameBytes &&
                keys.size() < kMaxReplicas) {
                keys.push_back(key.text);
            }
        }
        cursor = reply->elements[0].text;
        if (cursor == "0") break;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<ReplicaSeen> seen;
    if (keys.empty()) return seen;

    std::vector<std::string_view> mget{"MGET"};
    for (const std::string& key : keys) mget.push_back(key);
    const auto values = m_link.Command(std::span<const std::string_view>(mget));
    if (!values || values->elements.size() != keys.size()) return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RedisReply& value = values->elements[i];
        if (!value.IsString()) continue;  // expired since the scan
        // What another replica left is untrusted: "SECONDS VERSION", else not listed.
        const std::string_view text = value.text;
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos) continue;
        const auto at = Seconds(text.substr(0, blank));
        if (!at) continue;
        const long long ago = std::clamp<long long>(*nowSeconds - *at, 0, m_options.life.count());
        seen.push_back(
            {ReplicaKeyName(std::string_view(keys[i]).substr(kPrefix.size()), kMaxNameBytes),
             ReplicaKeyName(text.substr(blank + 1), kMaxVersionBytes), std::chrono::seconds(ago)});
    }
    return seen;
}
