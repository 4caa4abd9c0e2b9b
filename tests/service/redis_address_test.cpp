#include "service/redis/redis_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RedisAddressTest, ReadsBothForms) {
    struct Case {
        std::string text;
        std::string host;
        int port;
        std::string socketPath;
        int database;
        std::string user;
        std::string password;
    };
    const Case cases[] = {
        {"redis://cache.lan", "cache.lan", 6379, "", 0, "", ""},
        {"redis://10.0.0.5:6380/3", "10.0.0.5", 6380, "", 3, "", ""},
        {"redis://10.0.0.5:6380/", "10.0.0.5", 6380, "", 0, "", ""},
        {"redis://:s3cret@cache.lan:7000/1", "cache.lan", 7000, "", 1, "", "s3cret"},
        {"redis://team:pa%40ss%2Fw@cache.lan", "cache.lan", 6379, "", 0, "team", "pa@ss/w"},
        {"redis://:p@ss@cache.lan", "cache.lan", 6379, "", 0, "", "p@ss"},  // the last @ ends it
        {"redis://[::1]:6379/2", "::1", 6379, "", 2, "", ""},
        {"unix:///run/redis/redis.sock", "", 6379, "/run/redis/redis.sock", 0, "", ""},
        {"unix:///run/redis.sock?db=5", "", 6379, "/run/redis.sock", 5, "", ""},
        {"unix://:pw@/run/redis.sock?db=1023", "", 6379, "/run/redis.sock", 1023, "", "pw"},
    };
    for (const Case& c : cases) {
        const auto address = ParseRedisAddress(c.text);
        ASSERT_TRUE(address.has_value()) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->socketPath, c.socketPath) << c.text;
        EXPECT_EQ(address->database, c.database) << c.text;
        EXPECT_EQ(address->user, c.user) << c.text;
        EXPECT_EQ(address->password, c.password) << c.text;
    }
}

TEST(RedisAddressTest, RefusesWhatIsNotAnAddress) {
    const std::string tooLongPath = "unix:///" + std::string(107, 'a');
    const std::string tooLongHost = "redis://" + std::string(254, 'a');
    const std::string bad[] = {
        "",
        "cache.lan:6379",            // no scheme
        "rediss://cache.lan",        // TLS is not spoken
        "redis://",                  // no host
        "redis://:6379",             // no host
        "redis://cache.lan:",        // empty port
        "redis://cache.lan:0",       // port 0
        "redis://cache.lan:65536",   // port past the range
        "redis://cache.lan:63x79",   // port with a letter
        "redis://cache.lan/1024",    // database past the bound
        "redis://cache.lan/-1",      // database not a number
        "redis://cache lan",         // a blank in the host
        "redis://cache.lan\r\n/0",   // control bytes
        "redis://user@cache.lan",    // a user without a password
        "redis://:@cache.lan",       // an empty password
        "redis://:a%0Db@cache.lan",  // an encoded control byte in the password
        "redis://:a%4@cache.lan",    // a cut escape
        "redis://[::1",              // unclosed bracket
        "redis://[::1]x",            // bytes after the bracket
        "redis://[zz]:6379",         // not an IPv6 literal
        "unix://relative/redis.sock",
        "unix:///",
        "unix:///run/redis.sock?database=1",
        "unix:///run/redis.sock?db=",
        tooLongPath,
        tooLongHost,
        "redis://:" + std::string(600, 'p') + "@cache.lan",
        "redis://cache.lan/" + std::string(2000, '0'),
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(ParseRedisAddress(text).has_value()) << text;
    }
}

TEST(RedisAddressTest, PrintableNeverShowsThePassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"redis://:s3cret@cache.lan:7000/1", "redis://:***@cache.lan:7000/1"},
        {"redis://team:s3cret@cache.lan", "redis://team:***@cache.lan:6379/0"},
        {"redis://[::1]", "redis://[::1]:6379/0"},
        {"unix://:s3cret@/run/r.sock?db=2", "unix://:***@/run/r.sock?db=2"},
    };
    for (const auto& [text, printable] : cases) {
        const auto address = ParseRedisAddress(text);
        ASSERT_TRUE(address.has_value()) << text;
        EXPECT_EQ(address->Printable(), printable);
        EXPECT_EQ(address->Printable().find("s3cret"), std::string::npos);
    }
}

}  // namespace
