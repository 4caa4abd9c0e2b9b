/*
 * Starts a private D-Bus session daemon, registers a fake notification service on it, and checks
 * what DesktopNotifier sends. It expects one Notify call carrying the app name, the summary, an
 * escaped and shortened body and a "default" action. A click reaches the callback only when the
 * default action is invoked for the id the service returned. The bus is declared first so that
 * both connections close before its destructor stops the daemon. A second test checks that Notify
 * returns false on a connection that is not connected.
 */
#include "platform/desktop/desktop_notifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/qt_wait.h"

extern char** environ;

namespace {

// A session bus of the test's own: dbus-daemon on a private socket, stopped by its PID.
class PrivateBus final {
  public:
    // Starts dbus-daemon with its stdout on a pipe and reads the first line it prints, which is
    // the bus address. On any failure the address stays empty, and the test checks for that before
    // going on.
    PrivateBus() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--session", "--nofork",
                                         "--print-address"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // A failed spawn leaves the pid at zero, so the destructor signals nothing.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* lines = ::fdopen(out[0], "r");
        char line[1024] = {};
        if (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
            // trimmed drops the newline that fgets keeps at the end of the line.
            m_address = QString::fromLatin1(line).trimmed();
        }
        if (lines != nullptr) std::fclose(lines);
    }
    // waitpid reaps the daemon after SIGTERM, so no zombie process is left.
    ~PrivateBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const QString& Address() const { return m_address; }

  private:
    pid_t m_pid = 0;
    QString m_address;
};

// The notification service's one call that matters here, as a desktop's would answer it.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Call {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Call> calls;

  public Q_SLOTS:
    // Each call returns its position plus 40, so the first call gets 41. That is the id the test
    // later uses in its ActionInvoked signals.
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        calls.push_back({app, summary, body, actions});
        return static_cast<uint>(calls.size()) + 40;
    }
};

TEST(DesktopNotifier, TheServiceGetsTheMessageAndAClickNamesItsHost) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("fake"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QString clicked;
    DesktopNotifier notifier(
        QDBusConnection::connectToBus(bus.Address(), QStringLiteral("program")),
        [&clicked](const QString& host) { clicked = host; });
    QString body;
    // Twenty lines give a body long enough to be cut, with "<b>" and "->" there to test escaping.
    // chop removes the trailing newline of the last line.
    for (int i = 0; i < 20; ++i) body += QStringLiteral("host%1.com <b> 100 -> 50\n").arg(i);
    body.chop(1);
    ASSERT_TRUE(
        notifier.Notify(QStringLiteral("Zarkel: 20 alerts"), body, QStringLiteral("host0.com")));
    // The call reaches the fake service asynchronously, so the test waits until it has arrived.
    ASSERT_TRUE(WaitUntil([&] { return !fake.calls.empty(); }));
    ASSERT_EQ(fake.calls.size(), 1u);
    const FakeNotifications::Call& call = fake.calls[0];
    EXPECT_EQ(call.app, QStringLiteral("Zarkel"));
    EXPECT_EQ(call.summary, QStringLiteral("Zarkel: 20 alerts"));
    EXPECT_EQ(call.actions.value(0), QStringLiteral("default"));
    // Escaped for services that read markup, and cut to a few lines with a count of the rest.
    EXPECT_TRUE(call.body.startsWith(QStringLiteral("host0.com &lt;b&gt; 100 -&gt; 50\n")));
    EXPECT_TRUE(call.body.endsWith(QStringLiteral("... (+8)")));
    // When this environment variable names a directory, the call is written there as a sample; the
    // test's outcome does not depend on it.
    if (const char* keep = std::getenv("ZARKEL_ALERT_SAMPLES")) {
        std::ofstream(std::string(keep) + "/notification-call.txt")
            << "Notify(app=" << call.app.toStdString() << ", summary=" << call.summary.toStdString()
            << ", actions=" << call.actions.join(QLatin1Char(',')).toStdString() << ")\n"
            << call.body.toStdString() << "\n";
    }

    // Another message's click, or another action, is not this one's.
    const auto invoke = [&service](uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        service.send(signal);
    };
    // The id comes back asynchronously; give the reply its turn first.
    ASSERT_TRUE(WaitUntil([&] {
        // Id 99, and action "other" on id 41, must both be ignored; only id 41 with "default" may
        // set clicked. All three are resent on each poll because the notifier may not have its id
        // yet.
        invoke(99, QStringLiteral("default"));
        invoke(41, QStringLiteral("other"));
        invoke(41, QStringLiteral("default"));
        return !clicked.isEmpty();
    }));
    EXPECT_EQ(clicked, QStringLiteral("host0.com"));
}

TEST(DesktopNotifier, WithoutABusNothingIsSent) {
    // A connection built from a bare name is not connected, so Notify must fail without sending
    // anything.
    DesktopNotifier notifier(QDBusConnection(QStringLiteral("none")), [](const QString&) {});
    EXPECT_FALSE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("h")));
}

}  // namespace

#include "desktop_notifier_test.moc"
