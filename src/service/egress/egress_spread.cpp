#include "service/egress/egress_spread.h"

#include <vector>

bool EgressSpread::Fits(const EgressEntry& entry, Ways ways) {
    switch (ways) {
        case Ways::kAny:
            return true;
        case Ways::kNoProxy:
            return entry.kind != EgressKind::kProxy;
        case Ways::kSourceAddress:
            return entry.kind == EgressKind::kDirect ||
                   (entry.kind == EgressKind::kBind && !entry.bindIsInterface);
    }
    return false;
}

EgressSpread::Ways EgressSpread::ForKeyTo(std::string_view url) {
    return url.starts_with("https://") ? Ways::kAny : Ways::kNoProxy;
}

EgressSpread::Way EgressSpread::Next(Ways ways) {
    if (m_pool == nullptr) return {};
    // A usable identity; when every one that fits is set aside, the next in turn all the
    // same: a list of proxies alone is not left for the machine's own address.
    std::vector<std::size_t> fitting;
    std::vector<std::size_t> usable;
    for (std::size_t i = 0; i < m_pool->Size(); ++i) {
        if (!Fits(m_pool->Entry(i), ways)) continue;
        fitting.push_back(i);
        if (m_pool->Usable(i)) usable.push_back(i);
    }
    const std::vector<std::size_t>& choice = usable.empty() ? fitting : usable;
    if (choice.empty()) return {};
    const std::size_t turn =
        m_turns[static_cast<std::size_t>(ways)].fetch_add(1, std::memory_order_relaxed);
    const std::size_t i = choice[turn % choice.size()];
    return {&m_pool->Entry(i), &m_pool->Route(i)};
}
