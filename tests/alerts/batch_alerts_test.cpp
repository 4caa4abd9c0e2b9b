// zarkel-batch --alerts: the built program, a lookup service and a webhook on 127.0.0.1.
#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/webhook_receiver.h"

namespace {

using nlohmann::json;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Each run here begins in a second of its own, as runs a schedule starts do, so that the
// stored values' times alone order them.
void AwaitNextSecond() {
    // Spins until time() moves past the second read at entry.
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) std::this_thread::yield();
}

// status is the exit code, or -1 when the process did not start or did not exit normally.
struct Outcome {
    int status = -1;
    std::string standardError;
};

// Runs the built program with XDG data, config and cache directories under home. The stored
// history therefore stays in the test's directory and carries over between runs within one test.
// The lookup host and the webhook reach the program through the environment.
Outcome RunBatch(const TempDir& home, const std::string& service, const std::string& webhook,
                 const QStringList& args) {
    AwaitNextSecond();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARKEL_SERVICE_HOST"), Q(service));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Q(home.File("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(home.File("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), Q(home.File("cache")));
    environment.insert(QStringLiteral("ZARKEL_ALERT_WEBHOOK"), Q(webhook));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZARKEL_BATCH_BINARY), args);
    // A process that never started returns the default Outcome with status -1.
    if (!process.waitForStarted()) return {};
    process.waitForFinished(60'000);
    // A crash gives -1 instead of an exit code, with stderr kept for the failure message.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

TEST(BatchAlerts, OneMessagePerRunWithTheAlertsAndTheSummaryCountsThem) {
    TempDir home;
    ASSERT_TRUE(WriteWholeFile(home.File("list.txt"), "a.com\nb.com\nbad.com\n"));
    ASSERT_TRUE(WriteWholeFile(home.File("rules.txt"), "# ours\nbaidu falls 20%\nbaidu returns\n"));
    // The indexed pages of a.com and b.com, per run; bad.com never has any.
    std::atomic<int> pages = 100;
    // While set, every lookup answers -1, so each host's cell fails.
    std::atomic<bool> down = false;
    // Every GET is answered with the current page count, or -1 for bad.com and while down. Any
    // other request gets 404.
    LoopbackServer service([&](LoopbackServer::Connection& c) {
        const std::string& head = c.request();
        if (head.rfind("GET ", 0) != 0) {  // no run plan
            c.Send(LoopbackServer::HttpReply("", "404 Not Found"));
            c.Finish();
            return;
        }
        // bad.com is recognised by its name between '&' characters in the request head.
        const bool bad = head.find("&bad.com&") != std::string::npos;
        c.Send(LoopbackServer::HttpReply(bad || down ? "-1" : std::to_string(pages.load())));
        c.Finish();
    });
    WebhookReceiver webhook;
    const QStringList args = {QStringLiteral("--list"), Q(home.File("list.txt")),
                              QStringLiteral("--figures"), QStringLiteral("baidu"),
                              QStringLiteral("--alerts"), Q(home.File("rules.txt")),
                              QStringLiteral("--csv"), Q(home.File("r.csv")),
                              // bad.com fails every time: not this test's concern.
                              QStringLiteral("--max-failed"), QStringLiteral("100")};

    // The first run has nothing to compare with: no message.
    Outcome outcome = RunBatch(home, service.host(), webhook.Url(), args);
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    // The summary on stderr counts the hosts done and the alerts.
    EXPECT_NE(outcome.standardError.find("3 hosts done"), std::string::npos);
    EXPECT_NE(outcome.standardError.find(", 0 alerts\n"), std::string::npos)
        << outcome.standardError;
    EXPECT_TRUE(webhook.Bodies().empty());

    // A fall of half: one message naming both hosts.
    pages = 50;
    // 100→50 is a 50% fall, past 20%, for a.com and b.com. bad.com has no figure on either side
    // and does not alert.
    outcome = RunBatch(home, service.host(), webhook.Url(), args);
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find(", 2 alerts\n"), std::string::npos)
        << outcome.standardError;
    ASSERT_EQ(webhook.Bodies().size(), 1u);
    const json second = json::parse(webhook.Bodies()[0]);
    ASSERT_EQ(second["alerts"].size(), 2u);
    EXPECT_EQ(second["alerts"][0], json({{"host", "a.com"},
                                         {"figure", "baidu"},
                                         {"before", "100"},
                                         {"after", "50"},
                                         {"rule", "baidu falls 20%"}}));
    EXPECT_EQ(second["alerts"][1]["host"], "b.com");
    EXPECT_EQ(second["run"]["hosts"], 3);

    // The source fails for every host: no alert, but the message says so once.
    down = true;
    // All three cells fail, more than half of 3, so the message reports one source failure; with
    // no figure after, no rule fires.
    outcome = RunBatch(home, service.host(), webhook.Url(), args);
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find(", 0 alerts\n"), std::string::npos)
        << outcome.standardError;
    ASSERT_EQ(webhook.Bodies().size(), 2u);
    const json third = json::parse(webhook.Bodies()[1]);
    EXPECT_TRUE(third["alerts"].empty());
    EXPECT_EQ(third["source_failures"],
              json::parse(R"([{"figure":"baidu","failed":3,"total":3}])"));

    // Back, lower than before the failure: the fall from the last figure, and the return.
    down = false;
    pages = 10;
    // a.com and b.com each fire both rules yet give one alert apiece. The before value is 50, from
    // the run ahead of the failed one.
    outcome = RunBatch(home, service.host(), webhook.Url(), args);
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    ASSERT_EQ(webhook.Bodies().size(), 3u);
    const json fourth = json::parse(webhook.Bodies()[2]);
    ASSERT_EQ(fourth["alerts"].size(), 2u) << fourth.dump();
    EXPECT_EQ(fourth["alerts"][0]["before"], "50") << fourth.dump();
    EXPECT_EQ(fourth["alerts"][0]["after"], "10");
}

TEST(BatchAlerts, ARefusedRuleIsNamedWithItsLineAndNothingRuns) {
    TempDir home;
    ASSERT_TRUE(WriteWholeFile(home.File("list.txt"), "a.com\n"));
    ASSERT_TRUE(WriteWholeFile(home.File("rules.txt"), "baidu falls\ntitle rises\n"));
    LoopbackServer service(LoopbackServer::Reply(LoopbackServer::HttpReply("1")));
    // An empty webhook: no message channel is configured.
    const Outcome outcome = RunBatch(home, service.host(), "",
                                     {QStringLiteral("--list"), Q(home.File("list.txt")),
                                      QStringLiteral("--alerts"), Q(home.File("rules.txt"))});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.standardError.find("rules.txt:2: "), std::string::npos)
        << outcome.standardError;
    // The service got no request at all, so the rules were checked before the run began.
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
