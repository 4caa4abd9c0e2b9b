/*
 * Join starts one announcer thread that, at once and then every `every` until the destructor sets
 * m_ending, sets the replica's key to Redis's time in seconds and ZARKEL_VERSION with an expiry of
 * `life`, and deletes the key when it stops. Seen reads Redis's clock, collects the replica keys
 * with a bounded SCAN, fetches them with one MGET and keeps those ReadReplicaEntry accepts, judged
 * against that same clock.
 */
#include "service/redis/redis_replica_roster.h"

#include <algorithm>

#include "service/redis/replica_entry.h"

namespace {

constexpr std::string_view kPrefix = "zarkel:replica:";
// Bounds the SCAN calls in Seen; keys not reached within these rounds are not listed.
constexpr int kMaxScanRounds = 64;
// Redis's own clock, so that the replicas' clocks do not matter.
constexpr std::string_view kAnnounce =
    "redis.call('set', KEYS[1], redis.call('time')[1] .. ' ' .. ARGV[1], 'EX', ARGV[2]) "
    "return 1";

}  // namespace

RedisReplicaRoster::RedisReplicaRoster(RedisLink& link, Options options)
    : m_link(link), m_options(options) {}

// m_ending is set under the mutex so the announcer's wait predicate sees it; the join waits for
// its final DEL, so m_link must still be usable here.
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
    // A second Join, under any name, is ignored while the first thread exists.
    if (m_announcer.joinable()) return;
    const std::string key = std::string(kPrefix) + PrintableCut(name, kMaxReplicaNameBytes);
    m_announcer = std::thread([this, key] {
        std::unique_lock held(m_mutex);
        // The lock is dropped around each Redis call so the destructor can set m_ending meanwhile;
        // wait_for returns true once m_ending is set, which ends the loop.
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
    char* end = nullptr;
    const long long nowSeconds = std::strtoll(now->elements[0].text.c_str(), &end, 10);
    // A seconds field that is empty or has anything after the digits makes the whole answer
    // unknown.
    if (end == now->elements[0].text.c_str() || *end != '\0') return std::nullopt;

    std::vector<std::string> keys;
    const std::string pattern = std::string(kPrefix) + "*";
    std::string cursor = "0";
    for (int round = 0; round < kMaxScanRounds && keys.size() < kMaxReplicas; ++round) {
        const auto reply = m_link.Command({"SCAN", cursor, "MATCH", pattern, "COUNT", "500"});
        if (!reply || reply->elements.size() != 2 || !reply->elements[0].IsString()) {
            return std::nullopt;
        }
        for (const RedisReply& key : reply->elements[1].elements) {
            // Keys longer than the prefix plus the longest name Join writes are skipped.
            if (key.IsString() && key.text.size() <= kPrefix.size() + kMaxReplicaNameBytes &&
                keys.size() < kMaxReplicas) {
                keys.push_back(key.text);
            }
        }
        cursor = reply->elements[0].text;
        if (cursor == "0") break;
    }
    // SCAN may return one key more than once, so duplicates are removed; the list also comes out
    // sorted by name.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<ReplicaSeen> seen;
    // An empty list means no replica is seen, unlike nullopt, which means Redis did not answer
    // usably.
    if (keys.empty()) return seen;

    std::vector<std::string_view> mget{"MGET"};
    for (const std::string& key : keys) mget.push_back(key);
    const auto values = m_link.Command(std::span<const std::string_view>(mget));
    // MGET answers one element per key, in order; any other count is treated as a failed read.
    if (!values || values->elements.size() != keys.size()) return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RedisReply& value = values->elements[i];
        if (!value.IsString()) continue;  // expired since the scan
        const std::string_view name = std::string_view(keys[i]).substr(kPrefix.size());
        if (auto entry = ReadReplicaEntry(name, value.text, nowSeconds, m_options.life)) {
            seen.push_back(std::move(*entry));
        }
    }
    return seen;
}
