// The built zarkel-batch against a lookup service on 127.0.0.1, and the same run through the
// main window for comparison.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "export/csv_writing.h"
#include "export/workbook_writing.h"
#include "history/history_store.h"
#include "query/lookup.h"
#include "results/result_model.h"
#include "support/fake_lookup_answer.h"
#include "support/loopback_server.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "support/workbook_reader.h"
#include "ui/main_window.h"
#include "ui/query_controller.h"
#include "ui/run_window_bridge.h"

namespace {

namespace fs = std::filesystem;

// The lookup service of FakeLookupAnswer.
LoopbackServer::Script Service() {
    // Answers any GET with the fake lookup answer for that request and anything else with a 404,
    // closing each connection after its one reply.
    return [](LoopbackServer::Connection& c) {
        if (c.request().rfind("GET ", 0) != 0) {
            c.Send(LoopbackServer::HttpReply("", "404 Not Found"));
        } else {
            c.Send(LoopbackServer::HttpReply(FakeLookupAnswer(c.request())));
        }
        c.Finish();
    };
}

// Status stays -1 when the batch did not start or did not exit normally, as RunBatch fills it.
struct Outcome {
    int status = -1;
    std::string standardError;
    std::string standardOutput;
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The user's folders of every batch run here: never the real ones.
const TempDir& UserHome() {
    // A function-local static, so every batch run in this test binary shares one temporary home
    // and its history builds up across tests.
    static const TempDir home;
    return home;
}

std::string HistoryFile() {
    return UserHome().File("data/zarkel/history.sqlite");
}

// Starts zarkel-batch; `whileRunning` is called once it runs, before waiting for its end.
// An empty `serviceHost` lets the batch run zarkel-lookupd beside it as its child;
// `adjustEnvironment` changes the batch's environment further.
Outcome RunBatch(const QStringList& args, const std::string& serviceHost,
                 const std::function<void(QProcess&)>& whileRunning = {},
                 const std::string& workingDirectory = {},
                 const std::function<void(QProcessEnvironment&)>& adjustEnvironment = {}) {
    QProcess process;
    if (!workingDirectory.empty()) process.setWorkingDirectory(Q(workingDirectory));
    // Starts from the real environment but points the XDG data, config and cache folders at the
    // shared temporary home; the service host variable is always set, empty when the batch is to
    // start its own service.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARKEL_SERVICE_HOST"), QString::fromStdString(serviceHost));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Q(UserHome().File("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(UserHome().File("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), Q(UserHome().File("cache")));
    if (adjustEnvironment) adjustEnvironment(environment);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZARKEL_BATCH_BINARY), args);
    // A batch that fails to start yields the default Outcome, with status -1 and no output.
    if (!process.waitForStarted()) return {};
    if (whileRunning) whileRunning(process);
    // Waits at most 60 seconds; a crash or a signal reports status -1 instead of an exit code.
    process.waitForFinished(60'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString(),
            process.readAllStandardOutput().toStdString()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Keeps only lines that end in LF, so a trailing piece without one is dropped; for example
    // "a\nb" gives just "a".
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Every case fails before any lookup: exit status 1, the reason somewhere on standard error, no
// workbook, and afterwards the directory holds only what the test put there.
TEST(BatchProgram, RefusesBadArgumentsAndFilesWritingNothing) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "a.com\r\n"));
    fs::create_directory(dir.File("folder"));
    const std::string out = dir.File("r.xlsx");
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--figures"), QStringLiteral("ip,nope"), QStringLiteral("--out"), Q(out)},
         "unknown figure 'nope'"},
        {{QStringLiteral("--list"), Q(dir.File("missing.txt")), QStringLiteral("--out"), Q(out)},
         "cannot read the host list"},
        {{QStringLiteral("--list"), Q(dir.File("folder")), QStringLiteral("--out"), Q(out)},
         "cannot read the host list"},
        {{QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--out"),
          Q(dir.File("no/such/r.xlsx"))},
         "cannot write"},
        {{QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--csv"),
          Q(dir.File("folder"))},
         "cannot write"},
    };
    LoopbackServer service(Service());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = RunBatch(c.args, service.host());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.standardError.find(c.says), std::string::npos) << outcome.standardError;
        EXPECT_FALSE(fs::exists(out));
    }
    // No case got as far as asking the service anything.
    EXPECT_TRUE(service.Requests().empty());
    std::vector<std::string> left;
    // Lists what the directory holds, sorted so the comparison does not depend on iteration order.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "list.txt"}));
}

TEST(BatchProgram, WritesTheWorkbookAndTheCsv) {
    TempDir dir;
    // Three hosts: a.com answered normally, bad.com answered with ×, and a host with non-ASCII
    // bytes written in the list's own encoding.
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "a.com\r\nbad.com\r\n\xCD\xF8.cn\r\n"));
    LoopbackServer service(Service());
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures"),
                  QStringLiteral("ip,网站标题"), QStringLiteral("--out"), Q(dir.File("r.xlsx")),
                  QStringLiteral("--csv"), Q(dir.File("r.csv")), QStringLiteral("--quiet")},
                 service.host());
    // bad.com's two cells are a third of the run: more than the share allowed, so even a quiet
    // run says so, and the results are written all the same.
    ASSERT_EQ(outcome.status, 3) << outcome.standardError;
    // 2 failed of 3 hosts times 2 figures, 6 cells, is 33.3 %, past the default 10 %, so even with
    // --quiet the summary and its per-figure lines appear.
    EXPECT_EQ(outcome.standardError,
              Utf8(u8"zarkel-batch: 2 of 6 cells failed (33.3 %, more than the 10 % allowed): "
                   u8"0 empty, 2 ×\n"
                   u8"  ip: 1 × (no reason 1)\n"
                   u8"  title: 1 × (no reason 1)\n"));
    // One GET per host and figure: 3 hosts times 2 figures.
    const auto requests = service.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& head) { return head.rfind("GET ", 0) == 0; }),
              6);

    const std::string csv = ReadWholeFile(dir.File("r.csv"));
    const auto lines = Lines(csv);
    ASSERT_EQ(lines.size(), 4u) << csv;
    // Rows follow the window's thirteen result columns, unticked figures stay empty, and the fake
    // service echoes the host into each value.
    EXPECT_EQ(lines[1], "a.com,,,,ip=a.com,,,title=a.com,,,,,");
    EXPECT_EQ(lines[2], Utf8(u8"bad.com,,,,×,,,×,,,,,"));
    // The host column holds UTF-8 text while the value from the service carries the list's
    // original bytes percent-encoded.
    EXPECT_EQ(lines[3], Utf8(u8"网.cn,,,,ip=%CD%F8.cn,,,title=%CD%F8.cn,,,,,"));

    const ReadBackWorkbook book = ReadWorkbook(dir.File("r.xlsx"));
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.maxRow, 4);
    EXPECT_EQ(book.maxColumn, 13);
    // The header row holds the column captions, and E2 carries the text format '@' so values are
    // kept exactly as written.
    EXPECT_EQ(book.cells.at("E1").utf8, Utf8(u8"网站ip"));
    EXPECT_EQ(book.cells.at("A4").utf8, Utf8(u8"网.cn"));
    EXPECT_EQ(book.cells.at("H3").utf8, Utf8(u8"×"));
    EXPECT_EQ(book.cells.at("E2").utf8, "ip=a.com");
    EXPECT_EQ(book.cells.at("E2").format, "@");

    // The history the window shows has the run and its cells.
    HistoryStore history(HistoryFile());
    // The run stored one history entry per ticked figure for a.com, in column order.
    const auto entries = history.HostHistory(Text("a.com"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "ip=a.com");
    EXPECT_EQ(entries[1].value, "title=a.com");
    ASSERT_FALSE(history.Runs().empty());
    EXPECT_EQ(history.Runs().back().outcome, RunOutcome::Completed);
    EXPECT_EQ(history.Runs().back().figures, "ip title");
    // Kept to prove below that importing a workbook adds no run.
    const std::size_t runs = history.Runs().size();

    // The workbook back in: one run of its six cells seen an hour after the run (its file's
    // time), which stretches the values held; the same file again adds nothing, and a damaged
    // copy is refused whole.
    std::filesystem::last_write_time(
        dir.File("r.xlsx"),
        std::filesystem::last_write_time(dir.File("r.xlsx")) + std::chrono::hours(1));
    // An empty service host is passed since an import asks no service; standard error tells how
    // many values were read and how many were new.
    const Outcome in = RunBatch({QStringLiteral("--history-in"), Q(dir.File("r.xlsx"))}, {});
    EXPECT_EQ(in.status, 0) << in.standardError;
    EXPECT_EQ(in.standardError, "6 values read, 6 new to the history\n");
    // Importing the same file again finds every value already held.
    const Outcome again = RunBatch({QStringLiteral("--history-in"), Q(dir.File("r.xlsx"))}, {});
    EXPECT_EQ(again.standardError, "6 values read, 0 new to the history\n");
    std::string damaged = ReadWholeFile(dir.File("r.xlsx"));
    // Cutting the file in half leaves no valid workbook, and the whole import is refused with
    // status 1.
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(WriteWholeFile(dir.File("damaged.xlsx"), damaged));
    const Outcome refused =
        RunBatch({QStringLiteral("--history-in"), Q(dir.File("damaged.xlsx"))}, {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standardError.find("damaged.xlsx: not a workbook"), std::string::npos)
        << refused.standardError;
    HistoryStore after(HistoryFile());
    const auto stretched = after.HostHistory(Text("\xCD\xF8.cn"));
    ASSERT_EQ(stretched.size(), 2u);
    // Dated by the file's time moved an hour later, the import widens first_seen to last_seen by
    // at least 3600 seconds.
    EXPECT_GE(stretched[0].lastSeen - stretched[0].firstSeen, 3600);
    EXPECT_EQ(after.HostHistory(Text("bad.com")).size(), 2u);  // its fail marks, stretched too
    EXPECT_EQ(after.Runs().size(), runs);                      // an import is no run of its own
}

// A damaged history (here random bytes) is moved aside, said once on standard error even with
// --quiet, and the run is stored in a new one.
TEST(BatchProgram, SaysOnceThatADamagedHistoryWasSetAside) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "a.com\r\n"));
    // The history's folder is created first so the garbage can be written where the batch will
    // look for its history.
    fs::create_directories(fs::path(HistoryFile()).parent_path());
    // 8192 bytes from a fixed-seed linear congruential generator, so the damaged file is the same
    // on every run.
    std::string garbage(8192, '\0');
    unsigned seed = 11;
    for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    ASSERT_TRUE(WriteWholeFile(HistoryFile(), garbage));
    LoopbackServer service(Service());
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures"),
                  QStringLiteral("ip"), QStringLiteral("--csv"), Q(dir.File("r.csv")),
                  QStringLiteral("--quiet")},
                 service.host());
    // A damaged history does not fail the run: status stays 0 and the one line on standard error
    // is the notice.
    EXPECT_EQ(outcome.status, 0);
    const auto lines = Lines(outcome.standardError);
    ASSERT_EQ(lines.size(), 1u) << outcome.standardError;
    const std::string said = "zarkel-batch: the history file was damaged: it was moved to ";
    // The line must begin with the message, the history path and the .damaged- suffix.
    ASSERT_EQ(lines[0].rfind(said + HistoryFile() + ".damaged-", 0), 0u) << lines[0];
    // The second string is only measured: its length fixes how much of the line is the moved-aside
    // path, whose file must still hold the garbage.
    const std::string aside = lines[0].substr(
        said.size(), HistoryFile().size() + std::string(".damaged-20261213-101500").size());
    EXPECT_EQ(lines[0], said + aside + " and a new one started");
    EXPECT_EQ(ReadWholeFile(aside), garbage);
    HistoryStore history(HistoryFile());
    // The new history holds only this run.
    EXPECT_EQ(history.Runs().size(), 1u);
    EXPECT_FALSE(history.HostHistory(Text("a.com")).empty());
}

// Where each figure came from goes from the service's header through a run into the history,
// and out of it again with --history-out, as CSV or workbook, for the hosts asked for.
TEST(BatchProgram, WritesTheHistoryOutWithEachValuesSource) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "src-a.com\r\nsrc-b.com\r\n"));
    ASSERT_TRUE(WriteWholeFile(dir.File("hosts.txt"), "src-a.com\r\n"));
    // Each answer carries a source header, whose value must reach the history export unchanged.
    LoopbackServer service([](LoopbackServer::Connection& c) {
        const std::string body = FakeLookupAnswer(c.request());
        c.Send(
            "HTTP/1.0 200 OK\r\nX-Zarkel-Source: engine=www.baidu.com;estimate\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
        c.Finish();
    });
    const Outcome run =
        RunBatch({QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures"),
                  QStringLiteral("baidu"), QStringLiteral("--csv"), Q(dir.File("r.csv")),
                  QStringLiteral("--quiet")},
                 service.host());
    ASSERT_EQ(run.status, 0) << run.standardError;

    // --history-hosts limits the export to the hosts listed in hosts.txt, so only src-a.com's row
    // follows the header.
    const Outcome csv = RunBatch({QStringLiteral("--history-out"), Q(dir.File("h.csv")),
                                  QStringLiteral("--history-hosts"), Q(dir.File("hosts.txt"))},
                                 service.host());
    ASSERT_EQ(csv.status, 0) << csv.standardError;
    const auto lines = Lines(ReadWholeFile(dir.File("h.csv")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "host,figure,value,first_seen,last_seen,source");
    EXPECT_EQ(lines[1].rfind("src-a.com,baidu,baidu=src-a.com,", 0), 0u) << lines[1];
    // The source column is last and holds the header's value as sent.
    EXPECT_TRUE(lines[1].ends_with(",engine=www.baidu.com;estimate")) << lines[1];

    const Outcome workbook = RunBatch({QStringLiteral("--history-out"), Q(dir.File("h.xlsx")),
                                       QStringLiteral("--history-hosts"), Q(dir.File("hosts.txt"))},
                                      service.host());
    ASSERT_EQ(workbook.status, 0) << workbook.standardError;
    const ReadBackWorkbook book = ReadWorkbook(dir.File("h.xlsx"));
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.maxRow, 2);
    EXPECT_EQ(book.cells.at("A2").utf8, "src-a.com");
    EXPECT_EQ(book.cells.at("F2").utf8, "engine=www.baidu.com;estimate");
    // The prefix checked on the CSV line is 32 characters long and the first_seen field after it
    // 19, so the workbook's D2 must match that slice.
    EXPECT_EQ(book.cells.at("D2").utf8, lines[1].substr(32, 19));  // first_seen, as in the CSV

    // A history option without --history-out, or a run option with it, writes nothing.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--history-from"), QStringLiteral("2026-01-01")},
          QStringList{QStringLiteral("--history-out"), Q(dir.File("x.csv")),
                      QStringLiteral("--figures"), QStringLiteral("ip")},
          QStringList{QStringLiteral("--history-out"), Q(dir.File("x.csv")),
                      QStringLiteral("--history-hosts"), Q(dir.File("missing.txt"))}}) {
        // A history filter alone, --figures together with --history-out, and a missing hosts file
        // each end with status 1 and no x.csv.
        EXPECT_EQ(RunBatch(args, service.host()).status, 1)
            << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(fs::exists(dir.File("x.csv")));
    }
}

TEST(BatchProgram, WritesTheCsvToStandardOutputWithoutAFileNamed) {
    // The batch runs in an empty working directory, which must stay empty: without --out or --csv
    // the CSV goes only to standard output.
    TempDir dir;
    fs::create_directory(dir.File("work"));
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "a.com\r\nbad.com\r\n"));
    LoopbackServer service(Service());
    const std::string expected = Utf8(
        u8"网址,百度权重,PR,百度收录,网站ip,导出链接,建站时间,网站标题,"
        u8"alexa,百度一天收录,搜狗收录,搜狗权重,360收录(好搜)\n"
        u8"a.com,,,,ip=a.com,,,,,,,,\n"
        u8"bad.com,,,,×,,,,,,,,\n");
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "with progress");
        // bad.com's cell is half the run: within the share allowed here.
        QStringList args{QStringLiteral("--list=") + Q(dir.File("list.txt")),
                         QStringLiteral("--figures=ip"), QStringLiteral("--max-failed=50")};
        if (quiet) args.append(QStringLiteral("-q"));
        const Outcome outcome = RunBatch(args, service.host(), {}, dir.File("work"));
        ASSERT_EQ(outcome.status, 0) << outcome.standardError;
        // Progress and messages stay on standard error, out of the CSV.
        EXPECT_EQ(outcome.standardOutput, expected);
        // Without -q progress lines and the summary go to standard error; with -q and failures
        // within the 50 % allowed, nothing is said at all.
        EXPECT_EQ(outcome.standardError.empty(), quiet) << outcome.standardError;
        EXPECT_TRUE(fs::is_empty(dir.File("work")));
    }
}

TEST(BatchProgram, AnswersHelpAndVersionOnStandardOutput) {
    const struct {
        QStringList args;
        int status;
        const char* output;  // the start of standard output
        const char* error;   // the start of standard error
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "zarkel-batch " ZARKEL_VERSION "\n", ""},
        {{QStringLiteral("--help")}, 0, "Usage: zarkel-batch ", ""},
        {{QStringLiteral("-h")}, 0, "Usage: zarkel-batch ", ""},
        {{QStringLiteral("--out")}, 1, "", "zarkel-batch: Missing value after '--out'"},
        {{QStringLiteral("--bogus")}, 1, "", "zarkel-batch: unknown option '--bogus'"},
    };
    // Only started to prove that help, version and usage errors send no request.
    LoopbackServer service(Service());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = RunBatch(c.args, service.host());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.standardOutput.rfind(c.output, 0), 0u) << outcome.standardOutput;
        EXPECT_EQ(outcome.standardError.rfind(c.error, 0), 0u) << outcome.standardError;
        // A usage error is one line.
        if (c.status != 0) {
            EXPECT_EQ(Lines(outcome.standardError).size(), 1u);
        }
    }
    EXPECT_TRUE(service.Requests().empty());
}

// A list as a Linux editor writes it, UTF-8 with LF line ends, gives one row per host.
TEST(BatchProgram, ReadsAUtf8ListWithLfLineEnds) {
    TempDir dir;
    // The second host, written in UTF-8, reaches the service with the same percent-encoded bytes
    // as in WritesTheWorkbookAndTheCsv.
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), Utf8(u8"a.com\n网.cn\n")));
    LoopbackServer service(Service());
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures"),
                  QStringLiteral("ip"), QStringLiteral("--csv"), Q(dir.File("r.csv")),
                  QStringLiteral("--quiet")},
                 service.host());
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    const std::string csv = ReadWholeFile(dir.File("r.csv"));
    const auto lines = Lines(csv);
    ASSERT_EQ(lines.size(), 3u) << csv;
    EXPECT_EQ(lines[1], "a.com,,,,ip=a.com,,,,,,,,");
    EXPECT_EQ(lines[2], Utf8(u8"网.cn,,,,ip=%CD%F8.cn,,,,,,,,"));
}

TEST(BatchProgram, StopsOnSigintAndWritesWhatWasFound) {
    TempDir dir;
    std::string list;
    // 200 hosts, far more than can finish before the interrupt arrives.
    for (int i = 0; i < 200; ++i) list += "h" + std::to_string(i) + ".com\r\n";
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), list));
    LoopbackServer service(Service());
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures"),
                  QStringLiteral("ip"), QStringLiteral("--out"), Q(dir.File("r.xlsx")),
                  QStringLiteral("--csv"), Q(dir.File("r.csv"))},
                 service.host(), [&service](QProcess& process) {
                     // The run plan and the GETs of h0 to h4: h4 is under way, so it finishes.
                     ASSERT_TRUE(service.WaitForRequests(6));
                     ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                 });
    // Status 2 marks a stopped run, and what was found up to then is still written to both files.
    EXPECT_EQ(outcome.status, 2) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("stopped"), std::string::npos);
    const auto lines = Lines(ReadWholeFile(dir.File("r.csv")));
    // The header, h0 to h4 at least, and the row of the host whose start saw the stop.
    ASSERT_GE(lines.size(), 6u);
    // Fewer than 150 lines shows the run stopped well before the end of the list.
    EXPECT_LT(lines.size(), 150u);
    EXPECT_EQ(lines[1], "h0.com,,,,ip=h0.com,,,,,,,,");
    EXPECT_TRUE(ReadWorkbook(dir.File("r.xlsx")).ok);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // No temporary files are left beside the two outputs.
    EXPECT_EQ(left, (std::vector<std::string>{"list.txt", "r.csv", "r.xlsx"}));
}

TEST(BatchProgram, GivesTheCellsOfTheWindowsRun) {
    TempDir dir;
    // The window's own address file, with a failing host, an empty line and a line holding a
    // space, so the odd cases are compared between the two programs.
    ASSERT_TRUE(WriteWholeFile(dir.File("url.txt"), "a.com\r\nbad.org\r\n\r\nx y\r\n"));
    LoopbackServer service(Service());
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), Q(dir.File("url.txt")), QStringLiteral("--figures"),
                  QStringLiteral("baidupr,ip,title,haosousl"), QStringLiteral("--csv"),
                  Q(dir.File("r.csv")), QStringLiteral("--max-failed=100")},
                 service.host());
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;

    const AddressFile addresses(dir.path());
    MainWindow window;
    RunWindowBridge bridge(window);
    ServiceLookup lookup(Text(service.host()));
    QueryController controller(window, bridge, addresses, lookup);
    // Every metric is unticked first, then the columns of the four --figures names are ticked, so
    // both runs ask for the same figures.
    for (int column = 1; column < kResultColumnCount; ++column)
        window.MetricCheck(column)->setChecked(false);
    for (const int column : {1, 4, 7, 12}) window.MetricCheck(column)->setChecked(true);
    window.StartButton()->click();
    // The window's run ends with a message box; closing it lets the controller finish.
    ASSERT_TRUE(WaitUntil([] { return OpenMessage() != nullptr; }));
    OpenMessage()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitUntil([&controller] { return !controller.IsRunActive(); }));

    const auto lines = Lines(ReadWholeFile(dir.File("r.csv")));
    const ExportRows rows = TakeExportRows(window.Results());
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // Each CSV row must equal what the window's export writes for the same row.
        EXPECT_EQ(lines[row + 1], CsvLine(rows[row]));
    }
}

// The share of failed cells decides between status 0 and 3 (a stopped run stays 2); the summary
// is said whenever a cell failed, and when quiet only past the share.
TEST(BatchProgram, ExitsWithThreeWhenMoreThanTheShareOfCellsFailed) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), "a.com\r\nbad.com\r\nc.com\r\nd.com\r\n"));
    // One failing host of four with one figure gives 1 failed cell in 4, 25 %.
    const std::string summary = Utf8(
        u8"zarkel-batch: 1 of 4 cells failed (25.0 %, more than the 10 % allowed): 0 empty, 1 ×\n"
        u8"  ip: 1 × (no reason 1)\n");
    const std::string withinShare = Utf8(
        u8"zarkel-batch: 1 of 4 cells failed (25.0 %): 0 empty, 1 ×\n  ip: 1 × (no reason 1)\n");
    // Past the share, whether the default 10 % or 24 %, the status is 3; a share of 25 % equals
    // the failures, so status 0 with nothing said under -q; 100 without -q still prints the
    // summary after progress; a percent outside 0 to 100 or not whole is a usage error with status
    // 1.
    const struct {
        QStringList args;
        int status;
        std::string error;  // all of standard error
    } cases[] = {
        {{QStringLiteral("-q")}, 3, summary},
        {{QStringLiteral("-q"), QStringLiteral("--max-failed=24")},
         3,
         Utf8(u8"zarkel-batch: 1 of 4 cells failed (25.0 %, more than the 24 % allowed): 0 empty, "
              u8"1 ×\n  ip: 1 × (no reason 1)\n")},
        {{QStringLiteral("-q"), QStringLiteral("--max-failed"), QStringLiteral("25")}, 0, ""},
        {{QStringLiteral("--max-failed=100")}, 0, withinShare},
        {{QStringLiteral("-q"), QStringLiteral("--max-failed=101")},
         1,
         "zarkel-batch: --max-failed takes a whole percent from 0 to 100, not '101' (see "
         "zarkel-batch --help)\n"},
        {{QStringLiteral("-q"), QStringLiteral("--max-failed=-1")},
         1,
         "zarkel-batch: --max-failed takes a whole percent from 0 to 100, not '-1' (see "
         "zarkel-batch --help)\n"},
        {{QStringLiteral("-q"), QStringLiteral("--max-failed=1.5")},
         1,
         "zarkel-batch: --max-failed takes a whole percent from 0 to 100, not '1.5' (see "
         "zarkel-batch --help)\n"},
    };
    LoopbackServer service(Service());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QStringList args{QStringLiteral("--list"), Q(dir.File("list.txt")),
                         QStringLiteral("--figures=ip"), QStringLiteral("--csv"),
                         Q(dir.File("r.csv"))};
        args.append(c.args);
        const Outcome outcome = RunBatch(args, service.host());
        EXPECT_EQ(outcome.status, c.status);
        // With -q standard error is only the summary, so it must match whole.
        if (c.args.contains(QStringLiteral("-q"))) {
            EXPECT_EQ(outcome.standardError, c.error);
        } else {
            // After the progress lines.
            ASSERT_GE(outcome.standardError.size(), c.error.size());
            EXPECT_EQ(outcome.standardError.substr(outcome.standardError.size() - c.error.size()),
                      c.error);
        }
        // The results are written whatever the share.
        EXPECT_EQ(Lines(ReadWholeFile(dir.File("r.csv"))).size(), c.status == 1 ? 0u : 5u);
        // Each case starts without r.csv, so a line count of 0 after a usage error shows nothing
        // was written.
        fs::remove(dir.File("r.csv"));
    }
}

// The processes `pid` started, as the kernel lists them per thread.
std::vector<int> ChildrenOf(qint64 pid) {
    std::vector<int> children;
    std::error_code error;
    // Reads /proc/<pid>/task/<tid>/children for each thread; a process already gone ends the
    // directory iteration through the error code instead of throwing.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::istringstream list(ReadWholeFile(task.path().string() + "/children"));
        for (int child = 0; list >> child;) children.push_back(child);
    }
    return children;
}

// The service the batch runs as its child is killed by its PID again and again, each time it
// fetches every third title: the child is started anew after growing pauses for the rest of
// the run, and every host is either filled or counted in the summary, which the exit status
// follows. At least a third of the titles fail, a sixth of the cells, past the default share.
TEST(BatchProgram, ChildServiceKilledOverAndOverLeavesNoFailureUncounted) {
    // Shared between the site's handler and the test body: the batch's PID once it runs, and the
    // number of successful kills.
    std::atomic<qint64> batch{0};
    std::atomic<int> kills{0};
    const std::string page = Utf8(u8"<html><head><title>首页</title></head><body></body></html>");
    LoopbackServer site([&](LoopbackServer::Connection& c) {
        // On every third connection, once the batch's PID is known, all of the batch's children
        // are killed, among them the lookup service that is fetching this title.
        if (c.index() % 3 == 2 && batch != 0) {
            for (const int child : ChildrenOf(batch)) {
                if (::kill(child, SIGKILL) == 0) ++kills;
            }
            c.HoldUntilClosed();  // until the dead child's end of the connection is gone
            return;
        }
        c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\n\r\n" + page);
        c.Finish();
    });
    constexpr int kHosts = 40;
    TempDir dir;
    std::string list;
    // Each host is the site's address with its own path, so each row can be matched to its place
    // in the list.
    for (int i = 0; i < kHosts; ++i) list += site.host() + "/p" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(WriteWholeFile(dir.File("list.txt"), list));
    // An empty service host makes the batch start the lookup service as its child, and the
    // callback hands the batch's PID to the site's handler.
    const Outcome outcome = RunBatch(
        {QStringLiteral("--list"), Q(dir.File("list.txt")), QStringLiteral("--figures=ip,title"),
         QStringLiteral("--csv"), Q(dir.File("r.csv")), QStringLiteral("-q")},
        "", [&batch](QProcess& process) { batch = process.processId(); }, {},
        [](QProcessEnvironment& environment) {
            // Every title from the site, none from the service's cache or a proxy.
            environment.insert(QStringLiteral("ZARKEL_LOOKUP_CACHE_S"), QStringLiteral("0"));
            environment.remove(QStringLiteral("http_proxy"));
            environment.remove(QStringLiteral("all_proxy"));
        });

    // At least two kills show the child was started anew after the first one died.
    EXPECT_GE(kills, 2);
    const auto lines = Lines(ReadWholeFile(dir.File("r.csv")));
    ASSERT_EQ(lines.size(), kHosts + 1u) << outcome.standardError;
    int emptyIps = 0;
    int emptyTitles = 0;
    for (std::size_t row = 1; row < lines.size(); ++row) {
        const std::string prefix = site.host() + "/p" + std::to_string(row - 1) + ",,,,";
        ASSERT_EQ(lines[row].rfind(prefix, 0), 0u) << lines[row];
        const std::string rest = lines[row].substr(prefix.size());
        // ip, two empty columns, title, the rest empty: a cell is its figure or empty.
        const std::string ip = rest.substr(0, rest.find(','));
        // The title starts three characters after the ip: the ip's comma and the commas of the two
        // empty columns.
        const std::string title =
            rest.substr(ip.size() + 3, rest.find(',', ip.size() + 3) - ip.size() - 3);
        EXPECT_TRUE(ip == "127.0.0.1" || ip.empty()) << lines[row];
        EXPECT_TRUE(title == Utf8(u8"首页") || title.empty()) << lines[row];
        emptyIps += ip.empty();
        emptyTitles += title.empty();
    }
    const int failed = emptyIps + emptyTitles;
    // At least a third of the 40 titles are empty, from the killed fetches.
    EXPECT_GE(emptyTitles * 3, kHosts);
    EXPECT_EQ(outcome.status, 3) << outcome.standardError;
    // These failures are counted as empty cells, not as ×, and the per-figure lines list ip only
    // when some ip was lost.
    std::string expected = "zarkel-batch: " + std::to_string(failed) + " of " +
                           std::to_string(2 * kHosts) + " cells failed (";
    EXPECT_EQ(outcome.standardError.rfind(expected, 0), 0u) << outcome.standardError;
    expected = "allowed): " + std::to_string(failed) + " empty, 0 " + Utf8(u8"×") + "\n";
    if (emptyIps > 0) expected += "  ip: " + std::to_string(emptyIps) + " empty\n";
    expected += "  title: " + std::to_string(emptyTitles) + " empty\n";
    EXPECT_NE(outcome.standardError.find(expected), std::string::npos) << outcome.standardError;
}

}  // namespace
