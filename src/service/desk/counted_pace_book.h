#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/desk/pace_book.h"

// A pace book that counts, per identity and server, the turns that had to wait and how long,
// and the back-offs begun, passing every call on to the book it wraps.
class CountedPaceBook final : public PaceBook {
  public:
    explicit CountedPaceBook(PaceBook& book) : m_book(book) {}

    std::optional<Slot> ReserveFirst(std::span<const std::string> identities,
                                     std::string_view server,
                                     std::chrono::milliseconds interval) override;
    void Finished(std::string_view identity, std::string_view server,
                  std::chrono::milliseconds interval) override;
    void BackOff(std::string_view identity, std::string_view server,
                 std::chrono::milliseconds length) override;
    std::chrono::milliseconds BackOffLeft(std::string_view identity,
                                          std::string_view server) override;

    struct Line {
        std::string identity;
        std::string server;  // as the sources name it: an engine's search URL
        std::uint64_t turns = 0;
        std::uint64_t waits = 0;  // turns that began later than asked
        std::chrono::milliseconds waited{0};
        std::uint64_t backOffs = 0;
        std::chrono::milliseconds backOffLeft{0};  // from the book, when asked for
    };
    // What was counted, ordered by server then identity; with `backOffLeft` each line asks the
    // book how long its back-off still runs.
    std::vector<Line> Lines(bool backOffLeft);

    // Pairs counted at most: an identity list and the engines are bounded, so this is only
    // reached by a list far past any real one; later pairs are not counted.
    static constexpr std::size_t kMaxLines = 4096;

  private:
    using Key = std::pair<std::string, std::string>;  // server, identity
    Line* Find(std::string_view identity, std::string_view server);

    PaceBook& m_book;
    std::mutex m_mutex;
    std::map<Key, Line> m_lines;
};
