#include "settings/egress_setting.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "settings/config_file.h"
#include "support/temp_dir.h"

namespace {

// What goes to the settings file never holds a password, and joining it with what goes to the
// keyring gives back the list as typed, comments, separators and other entries untouched.
TEST(EgressSetting, SplitAndJoinGiveTheListBack) {
    const struct {
        const char* typed;
        const char* list;
        const char* passwords;
    } cases[] = {
        {"direct\nbind:127.0.0.2\n", "direct\nbind:127.0.0.2\n", ""},
        {"socks5://bob:s3cret@127.0.0.5:1080", "socks5://bob@127.0.0.5:1080",
         "socks5://bob:s3cret@127.0.0.5:1080\n"},
        {"  http://a:b@p:3128  # office, a:b@x\r\nhttp://u@q:8080,socks5h://c:d:e@r",
         "  http://a@p:3128  # office, a:b@x\r\nhttp://u@q:8080,socks5h://c@r",
         "http://a:b@p:3128\nsocks5h://c:d:e@r\n"},
        // The last '@' of the address part ends the password; a path does not count.
        {"http://u:p@ss@h:1/x@y", "http://u@h:1/x@y", "http://u:p@ss@h:1/x@y\n"},
        {"http://u:@h:1", "http://u@h:1", "http://u:@h:1\n"},
        {"not a url:x@y, bind:u:p@h", "not a url:x@y, bind:u:p@h", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const SplitEgressList split = SplitEgressPasswords(c.typed);
        EXPECT_EQ(split.list, c.list);
        EXPECT_EQ(split.passwords, c.passwords);
        EXPECT_EQ(JoinEgressPasswords(split.list, split.passwords), c.typed);
    }
}

// The dialog shows hidden passwords; an entry left as shown keeps its password, a new one
// replaces it, and a hidden one the old list did not hold is kept without any.
TEST(EgressSetting, AHiddenPasswordKeepsTheKnownOne) {
    const std::string known = "http://a:pw1@p:3128\nsocks5://b:pw2@q:1080\n";
    EXPECT_EQ(HideEgressPasswords(known), "http://a:***@p:3128\nsocks5://b:***@q:1080\n");
    const SplitEgressList split = SplitEgressPasswords(
        "http://a:***@p:3128\nsocks5://b:new@q:1080\nhttp://c:***@z:1\ndirect", known);
    EXPECT_EQ(split.list, "http://a@p:3128\nsocks5://b@q:1080\nhttp://c@z:1\ndirect");
    EXPECT_EQ(split.passwords, "http://a:pw1@p:3128\nsocks5://b:new@q:1080\n");
    EXPECT_EQ(JoinEgressPasswords(split.list, split.passwords),
              "http://a:pw1@p:3128\nsocks5://b:new@q:1080\nhttp://c@z:1\ndirect");
}

// A stored list edited by hand: only an entry with the same user, host and port gets a
// password, and a damaged secret gives no password to anything.
TEST(EgressSetting, JoinMatchesWholeEntriesOnly) {
    const std::string passwords = "http://a:pw@p:3128\n";
    EXPECT_EQ(JoinEgressPasswords("http://a@p:3129,http://b@p:3128,http://a@p:3128", passwords),
              "http://a@p:3129,http://b@p:3128,http://a:pw@p:3128");
    EXPECT_EQ(JoinEgressPasswords("http://a@p:3128", "garbage\n#\n,,"), "http://a@p:3128");
    EXPECT_EQ(JoinEgressPasswords("http://a@p:3128", ""), "http://a@p:3128");
}

// The service is given the list with its passwords, never the keyring's entry as such.
TEST(EgressSetting, TheServiceGetsTheListWithItsPasswords) {
    const ConfigValues joined = WithEgressPasswordsJoined({
        {"ZARKEL_LOOKUP_EGRESS", "direct\nhttp://a@p:3128"},
        {"ZARKEL_LOOKUP_EGRESS_PASSWORDS", "http://a:pw@p:3128\n"},
        {"ZARKEL_LOOKUP_OPR_KEY", "k"},
    });
    EXPECT_EQ(joined, (ConfigValues{{"ZARKEL_LOOKUP_EGRESS", "direct\nhttp://a:pw@p:3128"},
                                    {"ZARKEL_LOOKUP_OPR_KEY", "k"}}));
    // Passwords without a list give nothing to anyone.
    EXPECT_EQ(WithEgressPasswordsJoined({{"ZARKEL_LOOKUP_EGRESS_PASSWORDS", "http://a:pw@p:1\n"}}),
              ConfigValues{});
}

// The list wins over the file; a file is read up to the bound, a missing one is empty.
TEST(EgressSetting, TheListComesFromTheFileElseTheVariable) {
    TempDir dir;
    const std::string path = dir.File("egress.txt");
    std::string big(kLargestEgressText + 10, 'x');
    big.replace(0, 7, "direct\n");
    ASSERT_TRUE(WriteWholeFile(path, big));
    const struct {
        const char* file;
        const char* list;
        std::size_t size;
        std::string_view starts;
    } cases[] = {
        {nullptr, nullptr, 0, ""},
        {nullptr, "bind:127.0.0.2", 14, "bind:127.0.0.2"},
        {"", "bind:127.0.0.2", 14, "bind:127.0.0.2"},
        {path.c_str(), "bind:127.0.0.2", 14, "bind:127.0.0.2"},
        {path.c_str(), nullptr, kLargestEgressText, "direct\nx"},
        {path.c_str(), "", kLargestEgressText, "direct\nx"},
        {"/nonexistent/egress.txt", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string text = EgressListText([&c](const char* name) -> const char* {
            if (std::string_view(name) == "ZARKEL_LOOKUP_EGRESS_FILE") return c.file;
            if (std::string_view(name) == "ZARKEL_LOOKUP_EGRESS") return c.list;
            return nullptr;
        });
        EXPECT_EQ(text.size(), c.size) << (c.file ? c.file : "(no file)");
        EXPECT_TRUE(text.starts_with(c.starts));
    }
}

}  // namespace
