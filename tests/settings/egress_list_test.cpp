#include "settings/egress_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GoodCase {
    const char* text;
    const char* name;
    const char* proxyUrl;
    const char* user;
    const char* password;
};

// Each accepted form, its name (never the password) and what the transfer gets.
TEST(EgressList, ReadsEachForm) {
    const std::vector<GoodCase> cases = {
        {"direct", "direct", "", "", ""},
        {"  DIRECT\t", "direct", "", "", ""},
        {"bind:127.0.0.2", "bind:127.0.0.2", "", "", ""},
        {"bind:::1", "bind:::1", "", "", ""},
        {"bind:[2001:db8::7]", "bind:2001:db8::7", "", "", ""},
        {"bind:eth0", "bind:eth0", "", "", ""},
        {"http://127.0.0.3:8888", "http://127.0.0.3:8888", "http://127.0.0.3:8888", "", ""},
        {"http://proxy.example", "http://proxy.example:80", "http://proxy.example:80", "", ""},
        {"HTTPS://Proxy.Example/", "https://proxy.example:443", "https://proxy.example:443", "",
         ""},
        {"socks4a://10.0.0.1", "socks4a://10.0.0.1:1080", "socks4a://10.0.0.1:1080", "", ""},
        {"socks5h://[::1]:1081", "socks5h://[::1]:1081", "socks5h://[::1]:1081", "", ""},
        {"socks5://user:pa%40ss@127.0.0.4:1080", "socks5://user@127.0.0.4:1080",
         "socks5://127.0.0.4:1080", "user", "pa@ss"},
        {"http://u%20x:p:w@h:3128", "http://u%20x@h:3128", "http://h:3128", "u x", "p:w"},
        {"http://only@h:3128", "http://only@h:3128", "http://h:3128", "only", ""},
        {"http://a:b@c@h:1", "http://a@h:1", "http://h:1", "a", "b@c"},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        const EgressList list = ParseEgressList(c.text);
        ASSERT_EQ(list.entries.size(), 1u);
        EXPECT_TRUE(list.refused.empty());
        const EgressEntry& e = list.entries[0];
        EXPECT_EQ(e.DisplayName(), c.name);
        EXPECT_EQ(e.ProxyUrl(), c.proxyUrl);
        EXPECT_EQ(e.user, c.user);
        EXPECT_EQ(e.password, c.password);
        EXPECT_EQ(e.DisplayName().find(c.password[0] ? c.password : "\x01"), std::string::npos);
    }
}

struct BadCase {
    std::string text;
    EgressProblem problem;
};

TEST(EgressList, RefusesBadEntries) {
    const std::vector<BadCase> cases = {
        {"proxy.example:8080", EgressProblem::kUnknownForm},
        {"://h:1", EgressProblem::kUnknownForm},
        {"ftp://h:21", EgressProblem::kBadScheme},
        {"socks4://h:1080", EgressProblem::kBadScheme},
        {"bind:", EgressProblem::kBadAddress},
        {"bind:300.1.1.1", EgressProblem::kBadAddress},
        {"bind:1.2.3", EgressProblem::kBadAddress},
        {"bind:fe80::1::2", EgressProblem::kBadAddress},
        {"bind:an-interface-name-too-long", EgressProblem::kBadAddress},
        {"bind:[127.0.0.1]", EgressProblem::kBadAddress},
        {"http://", EgressProblem::kBadHost},
        {"http://:8080", EgressProblem::kBadHost},
        {"http://h x:1", EgressProblem::kBadHost},
        {"http://h..x:1", EgressProblem::kBadHost},
        {"http://[::1", EgressProblem::kBadHost},
        {"http://[::1]x", EgressProblem::kBadHost},
        {"http://h:", EgressProblem::kBadPort},
        {"http://h:0", EgressProblem::kBadPort},
        {"http://h:65536", EgressProblem::kBadPort},
        {"http://h:99999999999999999999", EgressProblem::kBadPort},
        {"http://h:8o", EgressProblem::kBadPort},
        {"http://:pw@h:1", EgressProblem::kBadCredentials},
        {"http://u:p%4@h:1", EgressProblem::kBadCredentials},
        {"http://u:p%0d%0aX:1@h:1", EgressProblem::kBadCredentials},
        {"http://h:1/path", EgressProblem::kExtraParts},
        {"http://h:1?x", EgressProblem::kExtraParts},
        {"http://" + std::string(kMaxEgressEntryLength, 'a'), EgressProblem::kTooLong},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        const EgressList list = ParseEgressList(c.text);
        EXPECT_TRUE(list.entries.empty());
        ASSERT_EQ(list.refused.size(), 1u);
        EXPECT_EQ(list.refused[0].problem, c.problem);
        EXPECT_EQ(list.refused[0].line, 1u);
    }
}

// A file with comments, blank lines, commas and bad lines: each refusal has its line, the
// good entries are all used, in order.
TEST(EgressList, KeepsGoodLinesAndNumbersBadOnes) {
    const EgressList list = ParseEgressList(
        "# identities\r\n"
        "direct\r\n"
        "\n"
        "bind:127.0.0.2, bind:127.0.0.3  # two local ones\n"
        "socks5://u:secret@127.0.0.9:1080/extra\n"
        "http://127.0.0.5:8888\n"
        "bind:127.0.0.2\n"
        "gopher://x:1,,http://u:topsecret@\n"
        "socks5h://127.0.0.6:1080");
    std::vector<std::string> names;
    for (const EgressEntry& e : list.entries) names.push_back(e.DisplayName());
    EXPECT_EQ(names,
              (std::vector<std::string>{"direct", "bind:127.0.0.2", "bind:127.0.0.3",
                                        "http://127.0.0.5:8888", "socks5h://127.0.0.6:1080"}));
    ASSERT_EQ(list.refused.size(), 4u);
    EXPECT_EQ(list.refused[0].line, 5u);
    EXPECT_EQ(list.refused[0].problem, EgressProblem::kExtraParts);
    EXPECT_EQ(list.refused[0].shown, "socks5://u:***@127.0.0.9:1080/extra");
    EXPECT_EQ(list.refused[1].line, 7u);
    EXPECT_EQ(list.refused[1].problem, EgressProblem::kDuplicate);
    EXPECT_EQ(list.refused[2].line, 8u);
    EXPECT_EQ(list.refused[2].problem, EgressProblem::kBadScheme);
    EXPECT_EQ(list.refused[3].line, 8u);
    EXPECT_EQ(list.refused[3].shown, "http://u:***@");
}

TEST(EgressList, EmptyTextGivesNoEntries) {
    for (const char* text : {"", "  \n\t, ,\n", "# only a comment"}) {
        const EgressList list = ParseEgressList(text);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_TRUE(list.refused.empty());
    }
}

TEST(EgressList, BoundsTheCount) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "http://h" + std::to_string(i) + ":1\n";
    const EgressList list = ParseEgressList(text);
    EXPECT_EQ(list.entries.size(), kMaxEgressEntries);
    EXPECT_FALSE(list.refused.empty());
    EXPECT_LE(list.refused.size(), kMaxEgressEntries + 1);
    EXPECT_EQ(list.refused[0].problem, EgressProblem::kTooMany);
    EXPECT_EQ(list.refused[0].line, kMaxEgressEntries + 1);
}

TEST(EgressList, HidesPasswordsInWhatItShows) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"http://u:pw@h:1", "http://u:***@h:1"},
        {"u:pw@h:1", "***@h:1"},
        {"socks5://u@h:1", "socks5://u@h:1"},
        {"http://h:1", "http://h:1"},
    };
    for (const auto& [entry, shown] : cases) EXPECT_EQ(HidePassword(entry), shown) << entry;
    EXPECT_EQ(HidePassword(std::string(5000, 'x')).size(), 200u);
}

}  // namespace
