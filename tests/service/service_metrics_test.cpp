/*
 * Tests the Prometheus text from ServiceMetrics: label values escaped as the exposition format
 * requires, and answers counted by kind and outcome.
 */
#include "service/serving/service_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"

namespace {

TEST(ServiceMetrics, LabelValuesAreEscaped) {
    struct Case {
        std::string value;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},          {"a\"b", "a\\\"b"},        {"back\\slash", "back\\\\slash"},
        {"line\nend", "line\\nend"}, {"\\\"\n", "\\\\\\\"\\n"}, {"", ""},
    };
    // Backslash, quote and newline each become a two-character escape, so the mixed
    // three-character case comes out six characters long. An empty value stays empty.
    for (const Case& c : cases) EXPECT_EQ(EscapeLabelValue(c.value), c.escaped) << c.value;
}

// Each answer lands in one outcome of its kind; a kind the service does not know is "other".
TEST(ServiceMetrics, AnswersAreCountedByKindAndOutcome) {
    ServiceMetrics metrics;
    // A figure marked cached is counted under the outcome "cached" and also in
    // zarkel_cache_hits_total.
    FigureAnswer cached{"12"};
    cached.cached = true;
    metrics.CountAnswer("baidu", {"12"});
    metrics.CountAnswer("baidu", cached);
    // With kNoFigure, a kBlocked reason makes the outcome "blocked"; with no reason it is
    // "failed".
    metrics.CountAnswer("baidu", {std::string(kNoFigure), FailureReason::kBlocked});
    metrics.CountAnswer("baidu", {std::string(kNoFigure)});
    metrics.CountAnswer("pr", {kNotConfigured});
    metrics.CountAnswer("no-such-kind", {"x"});
    // PrometheusText gets an empty argument here, so only the answer counters are checked.
    const std::string text = metrics.PrometheusText({});
    for (const char* line : {
             "zarkel_answers_total{kind=\"baidu\",outcome=\"figure\"} 1\n",
             "zarkel_answers_total{kind=\"baidu\",outcome=\"cached\"} 1\n",
             "zarkel_answers_total{kind=\"baidu\",outcome=\"blocked\"} 1\n",
             "zarkel_answers_total{kind=\"baidu\",outcome=\"failed\"} 1\n",
             "zarkel_answers_total{kind=\"pr\",outcome=\"not_configured\"} 1\n",
             "zarkel_answers_total{kind=\"other\",outcome=\"figure\"} 1\n",
             "zarkel_cache_hits_total 1\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    // A counter still at zero is left out rather than listed for every kind and outcome.
    EXPECT_EQ(text.find("kind=\"ip\""), std::string::npos);
}

}  // namespace
