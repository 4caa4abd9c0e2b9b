#include "settings/access_token.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace {

TEST(AccessToken, ReadFromTheVariableOrTheFirstLineOfItsFile) {
    TempDir dir;
    const std::string file = dir.File("token");
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> fileBytes;  // nullopt: the file variable is unset
        std::string token;
        bool error;
    };
    const std::string longest(kMaxTokenBytes, 'a');
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "", false},
        {"empty variable is unset", "", std::nullopt, "", false},
        {"variable", "s3cret-Token_1", std::nullopt, "s3cret-Token_1", false},
        {"variable wins over the file", "direct", "from-file\n", "direct", false},
        {"blank inside", "two words", std::nullopt, "", true},
        {"control byte", "tab\there", std::nullopt, "", true},
        {"byte above ASCII", "caf\xC3\xA9", std::nullopt, "", true},
        {"longest", longest, std::nullopt, longest, false},
        {"one too long", longest + "a", std::nullopt, "", true},
        {"file, line end", std::nullopt, "from-file\n", "from-file", false},
        {"file, CRLF and more lines", std::nullopt, "from-file\r\nsecond\n", "from-file", false},
        {"file without line end", std::nullopt, "from-file", "from-file", false},
        {"file longest line", std::nullopt, longest + "\n", longest, false},
        {"file line too long", std::nullopt, longest + "a\n", "", true},
        {"empty file", std::nullopt, "", "", true},
        {"file with a blank line first", std::nullopt, "\nlater\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> variables;
        if (c.variable) variables["ZARKEL_SERVICE_TOKEN"] = *c.variable;
        if (c.fileBytes) {
            ASSERT_TRUE(WriteWholeFile(file, *c.fileBytes));
            variables["ZARKEL_SERVICE_TOKEN_FILE"] = file;
        }
        const AccessToken read = ReadAccessToken([&variables](const char* name) -> const char* {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(read.token, c.token);
        EXPECT_EQ(!read.error.empty(), c.error) << read.error;
        // An error names what is wrong, never the bytes that were meant as the token.
        if (c.variable && !c.variable->empty()) {
            EXPECT_EQ(read.error.find(*c.variable), std::string::npos);
        }
    }
}

TEST(AccessToken, MissingFileIsAnErrorNotAnOpenService) {
    TempDir dir;
    const std::string missing = dir.File("absent");
    const AccessToken read = ReadAccessToken([&missing](const char* name) -> const char* {
        return std::string(name) == "ZARKEL_SERVICE_TOKEN_FILE" ? missing.c_str() : nullptr;
    });
    EXPECT_TRUE(read.token.empty());
    EXPECT_NE(read.error.find(missing), std::string::npos);
}

TEST(AccessToken, Matching) {
    struct Case {
        const char* expected;
        const char* given;
        bool match;
    };
    const Case cases[] = {
        {"abc", "abc", true},   {"abc", "abd", false}, {"abc", "ab", false},
        {"abc", "abcd", false}, {"abc", "", false},    {"abc", "ABC", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokensMatch(c.expected, c.given), c.match) << c.expected << " / " << c.given;
    }
}

TEST(AccessToken, KeysAndNewTokens) {
    const std::string a = NewRandomToken();
    const std::string b = NewRandomToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(UsableToken(a));
    EXPECT_NE(a, b);
    EXPECT_EQ(TokenKey(a), TokenKey(a));
    EXPECT_NE(TokenKey(a), TokenKey(b));
    EXPECT_EQ(TokenKey(a).find(a), std::string::npos);
}

}  // namespace
