/*
 * Keeps answers in a map under one mutex, each with an expiry set when stored; expired entries
 * leave only on a Find of their key or when the map is full.
 */
#include "service/desk/answer_cache.h"

AnswerCache::AnswerCache(std::chrono::seconds lifetime, std::size_t capacity)
    : m_lifetime(lifetime), m_capacity(capacity) {}

std::optional<AnswerCache::Cached> AnswerCache::Find(const std::string& key) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) return std::nullopt;
    if (Clock::now() >= found->second.expires) {
        m_entries.erase(found);
        return std::nullopt;
    }
    return found->second.cached;
}

void AnswerCache::Store(const std::string& key, const std::string& answer,
                        const std::optional<FigureOrigin>& origin) {
    // A lifetime of zero or less stores nothing, so every Find misses.
    if (m_lifetime.count() <= 0) return;
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    // When full, expired entries go first; if that frees nothing, the whole map is cleared rather
    // than one entry chosen.
    if (m_entries.size() >= m_capacity) {
        std::erase_if(m_entries, [now](const auto& entry) { return entry.second.expires <= now; });
        if (m_entries.size() >= m_capacity) m_entries.clear();
    }
    // Storing a key again replaces its answer and restarts its lifetime.
    m_entries[key] = Entry{{answer, origin}, now + m_lifetime};
}

void AnswerCache::EraseKinds(const std::vector<std::string_view>& kinds) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&kinds](const auto& entry) {
        const std::string_view key = entry.first;
        for (std::string_view kind : kinds) {
            // The blank after the kind keeps kinds sharing a prefix apart: erasing "baidu" drops
            // "baidu a.com:80" but not "baidupr a.com:80".
            if (key.size() > kind.size() && key.starts_with(kind) && key[kind.size()] == ' ') {
                return true;
            }
        }
        return false;
    });
}
