#include "service/redis/shared_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedAnswerTest, EveryKindReadsBackFromOneRecord) {
    SourceAnswer answer{"Title with\nnewline -1", {{"daochu", "12"}, {"empty", ""}}, std::nullopt};
    const std::string record = WriteSharedAnswer("title", answer);
    const auto title = ReadSharedAnswer(record, "title");
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->figure, answer.figure);
    EXPECT_EQ(title->others, answer.others);
    EXPECT_FALSE(title->reason.has_value());
    // A service waiting for another kind of the same work gets its own figure.
    const auto links = ReadSharedAnswer(record, "daochu");
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(links->figure, "12");
    EXPECT_EQ(links->others.size(), 2U);
    EXPECT_FALSE(ReadSharedAnswer(record, "baidu").has_value());
}

TEST(SharedAnswerTest, AFigureKeepsItsOrigin) {
    SourceAnswer answer{"120", {{"sl1", "3"}}};
    answer.origin = FigureOrigin{OriginKind::kEnginePage, "www.baidu.com", true};
    const std::string record = WriteSharedAnswer("baidu", answer);
    for (const char* kind : {"baidu", "sl1"}) {
        const auto read = ReadSharedAnswer(record, kind);
        ASSERT_TRUE(read.has_value()) << kind;
        EXPECT_EQ(read->origin, answer.origin) << kind;
    }
    EXPECT_FALSE(
        ReadSharedAnswer(WriteSharedAnswer("baidu", {"7", {}}), "baidu")->origin.has_value());

    // What another service left is untrusted: an origin out of form is dropped, the figure
    // kept; one without its line end spoils the record.
    struct Case {
        std::string record;
        bool readable;
    };
    const Case cases[] = {
        {"zarkel-answer 1\norigin nowhere=x\nbaidu 1\n5\n", true},
        {"zarkel-answer 1\norigin engine=" + std::string(400, 'a') + "\nbaidu 1\n5\n", true},
        {"zarkel-answer 1\norigin engine=%zz\nbaidu 1\n5\n", true},
        {"zarkel-answer 1\norigin site", false},
        {"zarkel-answer 1\nreason blocked\norigin site\nbaidu 2\n-1\n", true},
    };
    for (const Case& c : cases) {
        const auto read = ReadSharedAnswer(c.record, "baidu");
        ASSERT_EQ(read.has_value(), c.readable) << c.record;
        if (c.readable && c.record.find("origin site") == std::string::npos) {
            EXPECT_FALSE(read->origin.has_value()) << c.record;
        }
    }
}

TEST(SharedAnswerTest, AFailureKeepsItsReason) {
    const std::string record = WriteSharedAnswer("baidu", NoFigure(FailureReason::kBlocked));
    const auto read = ReadSharedAnswer(record, "baidu");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->figure, "-1");
    EXPECT_EQ(read->reason, FailureReason::kBlocked);
    // A reason word from a newer service: the failure without a reason.
    const auto newer = ReadSharedAnswer("zarkel-answer 1\nreason tomorrow\nbaidu 2\n-1\n", "baidu");
    ASSERT_TRUE(newer.has_value());
    EXPECT_FALSE(newer->reason.has_value());
}

TEST(SharedAnswerTest, RefusesMalformedRecords) {
    const std::string bad[] = {
        "",
        "zarkel-answer 2\ntitle 1\nx\n",         // another version
        "zarkel-answer 1\ntitle 5\nx\n",         // shorter than it says
        "zarkel-answer 1\ntitle 1\nxy\n",        // longer than it says
        "zarkel-answer 1\ntitle 1\nx",           // no closing line end
        "zarkel-answer 1\ntitle\nx\n",           // no length
        "zarkel-answer 1\ntitle -1\nx\n",        // a signed length
        "zarkel-answer 1\nTitle 1\nx\n",         // not a kind word
        "zarkel-answer 1\ntitle 99999999\nx\n",  // past the bound
        "zarkel-answer 1\nreason blocked",       // a reason line without its end
        "zarkel-answer 1\ntitle 18446744073709551617\nx\n",
    };
    for (const std::string& record : bad) {
        EXPECT_FALSE(ReadSharedAnswer(record, "title").has_value()) << record;
    }
    std::string many = "zarkel-answer 1\n";
    for (int i = 0; i < 40; ++i) many += "k" + std::to_string(i) + " 1\nx\n";
    many += "title 1\nx\n";
    EXPECT_FALSE(ReadSharedAnswer(many, "title").has_value());
}

}  // namespace
