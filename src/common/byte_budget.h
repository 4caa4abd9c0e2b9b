#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

// A bound on bytes held at once across threads: the service's request bodies being received
// and the run plans it keeps share one. A Hold gives its bytes back when it ends.
class ByteBudget final {
  public:
    class Hold final {
      public:
        Hold() = default;  // holds nothing, against no budget
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        std::size_t Bytes() const { return m_bytes; }
        // Holds `bytes` instead; false, holding what it held, when growing would pass the
        // limit. A hold of no budget always can.
        bool Resize(std::size_t bytes);

      private:
        friend class ByteBudget;
        Hold(ByteBudget* budget, std::size_t bytes) : m_budget(budget), m_bytes(bytes) {}
        void Release();

        ByteBudget* m_budget = nullptr;
        std::size_t m_bytes = 0;
    };

    explicit ByteBudget(std::size_t limit) : m_limit(limit) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // nullopt when `bytes` more would pass the limit. The budget must outlive its holds.
    std::optional<Hold> Reserve(std::size_t bytes);

    std::size_t Limit() const { return m_limit; }
    std::size_t Used() const;
    // The most ever held at once.
    std::size_t Peak() const;

  private:
    bool TryGrowLocked(std::size_t bytes);

    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::size_t m_used = 0;
    std::size_t m_peak = 0;
};
