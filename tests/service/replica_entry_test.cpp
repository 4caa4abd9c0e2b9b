/*
 * Checks ReadReplicaEntry against a table of names and values as another replica might leave them,
 * all read at a fixed now and with a 60-second life. Each case says whether the entry is listed.
 * For listed ones it also gives the name as shown, the version and how long ago the entry was
 * written.
 */
#include "service/redis/replica_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// What other replicas left is read as untrusted: out of form is not listed, the rest printable
// and bounded.
TEST(ReplicaEntry, ReadsWhatAReplicaLeft) {
    // A fixed now makes each ago exact: 1800000000 less 1799999995 gives the first case's 5s.
    constexpr long long kNow = 1800000000;
    struct Case {
        std::string name;
        std::string value;
        bool listed;
        std::string shownName = {};
        std::string version = {};
        std::chrono::seconds ago = 0s;
    };
    const Case cases[] = {
        {"lookup-1 0.0.0.0:8080", "1799999995 1.0", true, "lookup-1 0.0.0.0:8080", "1.0", 5s},
        {"old", "1799990000 1.0", true, "old", "1.0", 60s},     // past a life: at most one
        {"ahead", "1800000100 1.0", true, "ahead", "1.0", 0s},  // a clock set back
        {"empty version", "1799999999 ", true, "empty version", "", 1s},
        {"a\r\n<b>\xff", "1799999999 2\x01", true, "a?\?<b>?", "2?", 1s},
        {"x", std::string("1799999999 ") + std::string(100, 'v'), true, "x",
         std::string(kMaxReplicaVersionBytes, 'v'), 1s},
        {"", "1799999999 1.0", false},
        {std::string(kMaxReplicaNameBytes + 1, 'n'), "1799999999 1.0", false},
        {"no blank", "1799999999", false},
        {"signed", "-5 1.0", false},
        {"letters", "17999x9999 1.0", false},
        {"too many digits", "1234567890123 1.0", false},
        {"no time", " 1.0", false},
    };
    for (const Case& c : cases) {
        // The ago is held between zero and the life. The old entry is 10000 s behind yet reads as
        // 60s, and one stamped 100 s ahead reads as 0s.
        const auto seen = ReadReplicaEntry(c.name, c.value, kNow, 60s);
        ASSERT_EQ(seen.has_value(), c.listed) << c.name;
        // Unlisted entries have nothing more to compare; the ASSERT above already confirmed none
        // was expected.
        if (!seen) continue;
        EXPECT_EQ(seen->name, c.shownName);
        EXPECT_EQ(seen->version, c.version) << c.name;
        EXPECT_EQ(seen->ago, c.ago) << c.name;
    }
}

}  // namespace
