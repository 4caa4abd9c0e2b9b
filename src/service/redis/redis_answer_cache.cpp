#include "service/redis/redis_answer_cache.h"

namespace {

constexpr std::string_view kPrefix = "zarkel:answer:";
// A stored value is this byte and the answer, so an empty reply means no key; or, for a
// figure with its origin, kOriginMark, the origin's wire form, a line feed and the answer.
constexpr char kMark = '=';
constexpr char kOriginMark = '@';
// SCAN rounds at most per erase: a huge Redis is not walked for ever.
constexpr int kMaxScanRounds = 10000;

std::string RedisKey(const std::string& key) {
    return std::string(kPrefix) + key;
}

}  // namespace

RedisAnswerCache::RedisAnswerCache(RedisLink& link, std::chrono::seconds lifetime)
    : m_link(link), m_lifetime(lifetime), m_own(lifetime) {}

std::optional<CachedAnswer> RedisAnswerCache::Find(const std::string& key) {
    if (m_lifetime.count() <= 0) return std::nullopt;
    const std::string redisKey = RedisKey(key);
    // Redis itself cuts the value one byte past the bound, so a huge one is never sent whole.
    const std::string last = std::to_string(kMaxAnswerBytes + 1);
    const auto reply = m_link.Command({"GETRANGE", redisKey, "0", last});
    if (reply && reply->IsString() && reply->text.size() <= kMaxAnswerBytes + 1) {
        const std::string& text = reply->text;
        if (text.starts_with(kMark)) return CachedAnswer{text.substr(1), std::nullopt};
        const std::size_t end = text.find('\n');
        // What another service left is read as untrusted: an origin out of form is dropped.
        if (text.starts_with(kOriginMark) && end != std::string::npos) {
            return CachedAnswer{text.substr(end + 1),
                                ReadOrigin(std::string_view(text).substr(1, end - 1))};
        }
    }
    return m_own.Find(key);
}

void RedisAnswerCache::Store(const std::string& key, const std::string& answer,
                             const std::optional<FigureOrigin>& origin) {
    if (m_lifetime.count() <= 0) return;
    m_own.Store(key, answer, origin);
    if (answer.size() > kMaxAnswerBytes) return;
    const std::string value =
        origin ? kOriginMark + OriginText(*origin) + '\n' + answer : kMark + answer;
    const std::string seconds = std::to_string(m_lifetime.count());
    m_link.Command({"SET", RedisKey(key), value, "EX", seconds});
}

void RedisAnswerCache::EraseKinds(const std::vector<std::string_view>& kinds) {
    m_own.EraseKinds(kinds);
    for (const std::string_view kind : kinds) {
        const std::string pattern = std::string(kPrefix) + std::string(kind) + " *";
        std::string cursor = "0";
        for (int round = 0; round < kMaxScanRounds; ++round) {
            const auto reply = m_link.Command({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"});
            if (!reply || reply->elements.size() != 2 || !reply->elements[0].IsString()) break;
            cursor = reply->elements[0].text;
            std::vector<std::string_view> unlink{"UNLINK"};
            for (const RedisReply& found : reply->elements[1].elements) {
                if (found.IsString()) unlink.push_back(found.text);
            }
            if (unlink.size() > 1) m_link.Command(unlink);
            if (cursor == "0") break;
        }
    }
}
