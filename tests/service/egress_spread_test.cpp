#include "service/egress/egress_spread.h"

#include <gtest/gtest.h>

#include <vector>

#include "service/desk/memory_pace_book.h"

namespace {

using namespace std::chrono_literals;
using Ways = EgressSpread::Ways;

// The names of the identities `count` requests in a row go out through ("" for the machine's
// own address when the spread gives none).
std::vector<std::string> Turns(EgressSpread& spread, Ways ways, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const EgressSpread::Way way = spread.Next(ways);
        names.push_back(way.entry == nullptr ? "" : way.entry->DisplayName());
    }
    return names;
}

// Each kind of request in turn over the identities that may carry it: WHOIS never through a
// proxy or an interface name, a key over http never through a proxy.
TEST(EgressSpread, TakesTheIdentitiesThatFitInTurn) {
    MemoryPaceBook book;
    EgressPool pool(
        ParseEgressList("direct, bind:127.0.0.5, bind:eth9, http://127.0.0.6:3128").entries, book,
        {});
    using Names = std::vector<std::string>;
    const struct {
        Ways ways;
        Names turns;
    } cases[] = {
        {Ways::kAny, {"direct", "bind:127.0.0.5", "bind:eth9", "http://127.0.0.6:3128", "direct"}},
        {Ways::kNoProxy, {"direct", "bind:127.0.0.5", "bind:eth9", "direct", "bind:127.0.0.5"}},
        {Ways::kSourceAddress, {"direct", "bind:127.0.0.5", "direct", "bind:127.0.0.5", "direct"}},
    };
    for (const auto& c : cases) {
        EgressSpread spread(&pool, true);
        EXPECT_EQ(Turns(spread, c.ways, 5), c.turns) << static_cast<int>(c.ways);
    }
    EgressSpread off(&pool, false);
    EXPECT_EQ(Turns(off, Ways::kAny, 2), (Names{"", ""}));
    EgressSpread none(nullptr, true);
    EXPECT_EQ(Turns(none, Ways::kAny, 1), (Names{""}));

    // Only proxies: a plain exchange and a key over http go out directly.
    EgressPool proxies(ParseEgressList("socks5://127.0.0.7:1080").entries, book, {});
    EgressSpread spread(&proxies, true);
    EXPECT_EQ(Turns(spread, Ways::kSourceAddress, 1), (Names{""}));
    EXPECT_EQ(Turns(spread, EgressSpread::ForKeyTo("http://127.0.0.1:9/opr"), 1), (Names{""}));
    EXPECT_EQ(Turns(spread, EgressSpread::ForKeyTo("https://api.example/opr"), 1),
              (Names{"socks5://127.0.0.7:1080"}));
}

// An identity set aside is passed over; when every one that fits is, the turn goes on
// through them rather than through an address the list did not name.
TEST(EgressSpread, PassesOverIdentitiesSetAside) {
    MemoryPaceBook book;
    EgressPool pool(ParseEgressList("http://127.0.0.6:3128, socks5://127.0.0.7:1080").entries, book,
                    {.failuresInARow = 1, .firstPause = 600s, .longestPause = 600s});
    EgressSpread spread(&pool, true);
    pool.Failed(0);
    EXPECT_EQ(Turns(spread, Ways::kAny, 3),
              (std::vector<std::string>{"socks5://127.0.0.7:1080", "socks5://127.0.0.7:1080",
                                        "socks5://127.0.0.7:1080"}));
    pool.Failed(1);
    const std::vector<std::string> both = Turns(spread, Ways::kAny, 2);
    EXPECT_NE(both[0], "");
    EXPECT_NE(both[0], both[1]);
}

}  // namespace
