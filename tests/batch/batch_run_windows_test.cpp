// The built zarkel-batch.exe under Windows (wine when cross-built): against a lookup service on
// 127.0.0.1, and with none named, starting zarkel-lookupd.exe beside it as its child. Paths
// and arguments carry Chinese, which reach the program only through the wide command line.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <thread>

#include "support/fake_lookup_answer.h"

namespace {

QString U(std::u8string_view text) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

// The lookup service of FakeLookupAnswer, on 127.0.0.1.
class FakeService final {
  public:
    FakeService() {
        m_server.Get("/get.php", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(FakeLookupAnswer(request.target), "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Bound already: a connection waits in the backlog until the thread accepts it.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FakeService() {
        m_server.stop();
        m_thread.join();
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

struct Outcome {
    int status = -1;
    QString standardError;
};

// Runs the batch with its user folders in `home`, never the real ones.
Outcome RunBatch(const QStringList& args, const QString& serviceHost, const QString& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARKEL_SERVICE_HOST"), serviceHost);
    environment.insert(QStringLiteral("APPDATA"), home + QStringLiteral("/roaming"));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home + QStringLiteral("/local"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZARKEL_BATCH_BINARY), args);
    if (!process.waitForStarted(60'000)) return {};
    process.waitForFinished(180'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList CsvLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

TEST(BatchRunWindows, WritesTheCsvAndTheWorkbookFromTheService) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(U(u8"网站 列表"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The list in the program's code page: 网.cn is CD F8 in GB18030.
    ASSERT_TRUE(Write(folder + U(u8"/网址.txt"), "a.com\r\nbad.com\r\n\xCD\xF8.cn\r\n"));
    FakeService service;
    const QString csv = folder + U(u8"/结果.csv");
    const QString workbook = folder + U(u8"/结果.xlsx");
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), folder + U(u8"/网址.txt"), QStringLiteral("--figures"),
                  U(u8"ip,网站标题"), QStringLiteral("--out"), workbook, QStringLiteral("--csv"),
                  csv, QStringLiteral("--quiet")},
                 service.host(), dir.path());
    // bad.com's two cells are a third of the run: more than the share allowed.
    EXPECT_EQ(outcome.status, 3) << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardError.startsWith(U(u8"zarkel-batch: 2 of 6 cells failed")))
        << outcome.standardError.toStdString();
    const QStringList lines = CsvLines(csv);
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(U(u8"网址,百度权重,PR,")));
    EXPECT_EQ(lines[1], QStringLiteral("a.com,,,,ip=a.com,,,title=a.com,,,,,"));
    EXPECT_EQ(lines[2], U(u8"bad.com,,,,×,,,×,,,,,"));
    EXPECT_EQ(lines[3], U(u8"网.cn,,,,ip=%CD%F8.cn,,,title=%CD%F8.cn,,,,,"));
    QFile book(workbook);
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    EXPECT_EQ(book.read(2), QByteArray("PK"));  // a zip archive, as a workbook is
    // The history went to the user's folder named by the environment.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("local/zarkel/history.sqlite"))) ||
                QFile::exists(dir.filePath(QStringLiteral("roaming/zarkel/history.sqlite"))));
}

TEST(BatchRunWindows, StartsTheServiceBesideItWhenNoneIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral("list.txt")), "127.0.0.1\r\n"));
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    const Outcome outcome =
        RunBatch({QStringLiteral("--list"), dir.filePath(QStringLiteral("list.txt")),
                  QStringLiteral("--figures"), QStringLiteral("ip"), QStringLiteral("--csv"), csv},
                 QString(), dir.path());
    EXPECT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    const QStringList lines = CsvLines(csv);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("127.0.0.1,,,,127.0.0.1,,,,,,,,"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
