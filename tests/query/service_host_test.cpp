/*
 * Tests where the service host comes from: an environment variable that overrides a built-in host
 * unless it is empty, and a comma list split into checked, de-duplicated, size-bounded entries.
 * ServiceHostList hands out hosts in turn and passes over silent ones for 30 seconds. The list
 * reads time through an injected clock, so the test moves it by hand.
 */
#include "query/service_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ServiceHost, EnvironmentReplacesTheBuiltInHostUnlessEmpty) {
    // setenv and unsetenv change the whole process, so the variable is unset again at the end.
    unsetenv("ZARKEL_SERVICE_HOST");
    EXPECT_EQ(ServiceHost(), BUILT_IN_SERVICE_HOST);
    setenv("ZARKEL_SERVICE_HOST", "", 1);
    EXPECT_EQ(ServiceHost(), BUILT_IN_SERVICE_HOST);
    setenv("ZARKEL_SERVICE_HOST", "lookup.example:8080", 1);
    EXPECT_EQ(ServiceHost(), "lookup.example:8080");
    unsetenv("ZARKEL_SERVICE_HOST");
}

TEST(ServiceHost, CommaListsAreSplitCheckedAndBounded) {
    struct Case {
        const char* list;
        std::vector<Text> hosts;
    };
    const std::string tooLong(kMaxServiceHostBytes + 1, 'a');
    const std::string longest(kMaxServiceHostBytes, 'a');
    // Whitespace is trimmed, empty items are dropped, duplicates keep their first place, and
    // bracketed IPv6 survives. Entries with a space, '@', '/', '?', '#', or bytes outside
    // printable ASCII are dropped.
    const Case cases[] = {
        {"", {}},
        {"one:8080", {"one:8080"}},
        {"a:1,b:2,c:3", {"a:1", "b:2", "c:3"}},
        {" a:1 ,\tb:2\t", {"a:1", "b:2"}},
        {"a:1,,b:2,", {"a:1", "b:2"}},
        {",,, ,", {}},
        {"a:1,a:1,b:2,a:1", {"a:1", "b:2"}},
        {"[::1]:8080,127.0.0.1:8081", {"[::1]:8080", "127.0.0.1:8081"}},
        {"a b:1,c:2", {"c:2"}},
        {"user@a:1,a/b:1,a?:1,a#:1,ok:1", {"ok:1"}},
        {"caf\xC3\xA9:1,\x01:1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitServiceHosts(c.list), c.hosts) << c.list;
    // An entry one byte over the limit is dropped while the rest of the list is kept. One exactly
    // at the limit is accepted.
    EXPECT_EQ(SplitServiceHosts(tooLong + ",b:1"), std::vector<Text>{"b:1"});
    EXPECT_EQ(SplitServiceHosts(longest), std::vector<Text>{longest});
    std::string many;
    // kMaxServiceHosts + 5 entries, then a trailing comma. Only the first kMaxServiceHosts are
    // kept, ending with "h" followed by kMaxServiceHosts minus 1.
    for (std::size_t i = 0; i < kMaxServiceHosts + 5; ++i) many += "h" + std::to_string(i) + ",";
    const std::vector<Text> bounded = SplitServiceHosts(many);
    ASSERT_EQ(bounded.size(), kMaxServiceHosts);
    EXPECT_EQ(bounded.back(), "h" + std::to_string(kMaxServiceHosts - 1));
}

TEST(ServiceHost, ListTakesTurnsAndPassesOverSilentHostsForAWhile) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    ServiceHostList list({"a", "b", "c"}, std::chrono::seconds(30), [&now] { return now; });
    EXPECT_EQ(list.HostCount(), 3u);
    std::vector<Text> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(list.CurrentHost());
    EXPECT_EQ(seen, (std::vector<Text>{"a", "b", "c", "a"}));

    // b is silent from time t, so turns go c, a, c, a.
    list.NoReplyFrom("b");
    list.NoReplyFrom("unknown");  // not one of the list: no change
    seen.clear();
    for (int i = 0; i < 4; ++i) seen.push_back(list.CurrentHost());
    EXPECT_EQ(seen, (std::vector<Text>{"c", "a", "c", "a"}));

    // Every one silent: the one asked longest ago comes back first rather than none.
    now += std::chrono::seconds(10);
    list.NoReplyFrom("a");
    list.NoReplyFrom("c");
    EXPECT_EQ(list.CurrentHost(), "b");

    // At t+31, b's 30 seconds are over, while a and c stay paused until t+40.
    now += std::chrono::seconds(21);  // b's pause is over, a's and c's not
    EXPECT_EQ(list.CurrentHost(), "b");
    EXPECT_EQ(list.CurrentHost(), "b");
    // At t+41 all hosts are back, and turns resume after b.
    now += std::chrono::seconds(10);
    seen.clear();
    for (int i = 0; i < 3; ++i) seen.push_back(list.CurrentHost());
    EXPECT_EQ(seen, (std::vector<Text>{"c", "a", "b"}));

    ServiceHostList empty({});
    EXPECT_EQ(empty.CurrentHost(), "");
}

}  // namespace
