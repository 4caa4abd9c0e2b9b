/*
 * Counts bytes reserved against a fixed limit under one mutex. Reserve hands out a Hold; the
 * holder can resize it, and it gives its bytes back when destroyed or assigned over.
 */
#include "common/byte_budget.h"

#include <algorithm>
#include <utility>

ByteBudget::Hold::~Hold() {
    Release();
}

ByteBudget::Hold::Hold(Hold&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

ByteBudget::Hold& ByteBudget::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool ByteBudget::Hold::Resize(std::size_t bytes) {
    if (m_budget == nullptr) {
        m_bytes = bytes;
        return true;
    }
    std::lock_guard lock(m_budget->m_mutex);
    if (bytes > m_bytes && !m_budget->TryGrowLocked(bytes - m_bytes)) return false;
    if (bytes < m_bytes) m_budget->m_used -= m_bytes - bytes;
    m_bytes = bytes;
    return true;
}

void ByteBudget::Hold::Release() {
    if (m_budget != nullptr) {
        std::lock_guard lock(m_budget->m_mutex);
        m_budget->m_used -= m_bytes;
    }
    m_budget = nullptr;
    m_bytes = 0;
}

bool ByteBudget::TryGrowLocked(std::size_t bytes) {
    // The caller holds m_mutex. The test uses limit minus used, which cannot wrap because used
    // never passes the limit; used plus bytes could wrap.
    if (bytes > m_limit - m_used) return false;
    m_used += bytes;
    m_peak = std::max(m_peak, m_used);
    return true;
}

std::optional<ByteBudget::Hold> ByteBudget::Reserve(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    if (!TryGrowLocked(bytes)) return std::nullopt;
    return Hold(this, bytes);
}

std::size_t ByteBudget::Used() const {
    std::lock_guard lock(m_mutex);
    return m_used;
}

std::size_t ByteBudget::Peak() const {
    std::lock_guard lock(m_mutex);
    return m_peak;
}
