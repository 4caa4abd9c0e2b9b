#include "alerts/alert_channels.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace {

using nlohmann::json;

// The times are 600 seconds apart. The true flag is what the plain body reports as outcome
// "stopped", and the last value is the run's host count.
const AlertRun kRun{1700000000, 1700000600, true, 2};

// Two alerts, the second with the fail mark as its before value, so the plain body's conversion of
// that cell to UTF-8 can be checked.
AlertReport Report() {
    AlertReport report;
    report.alerts.push_back({"a.com", Figure::kBaiduIndex, "100", "50", "baidu falls 20%"});
    report.alerts.push_back({"b.com", Figure::kPageRank, "×", "3", "pr returns"});
    return report;
}

// A webhook on 127.0.0.1 that keeps every POST's query and body.
class WebhookReceiver final {
  public:
    // Registers the handler before binding, binds a port the system picks, serves on a thread of
    // its own, and spins until the server runs, so no request is sent before it listens.
    WebhookReceiver() {
        // The handler runs on the server's thread, so each record is appended under the mutex.
        // Every post is answered with an errcode of 0 in JSON.
        m_server.Post("/hook", [this](const httplib::Request& request, httplib::Response& reply) {
            const std::lock_guard lock(m_mutex);
            m_posts.push_back(
                {request.params, request.body, request.get_header_value("Content-Type")});
            reply.set_content("{\"errcode\":0}", "application/json");
        });
        // Url is built from this port, so it must be read before the serving thread starts.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    // stop makes listen_after_bind return. Joining before stopping would block forever.
    ~WebhookReceiver() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/hook"; }

    // One record per request: its query parameters, its raw body and its Content-Type header.
    struct Post {
        std::multimap<std::string, std::string> query;
        std::string body;
        std::string contentType;
    };
    // Returns a copy taken under the lock, so the caller reads a snapshot while the server thread
    // may still append.
    std::vector<Post> Posts() {
        const std::lock_guard lock(m_mutex);
        return m_posts;
    }

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Post> m_posts;
};

// Each format gets a fresh receiver, so the single post each receiver sees comes from that
// format's send.
TEST(AlertChannels, AWebhookGetsOnePostPerRunInItsFormat) {
    // The run's message for each format is kept beside the test output for the note.
    const char* keep = std::getenv("ZARKEL_ALERT_SAMPLES");
    for (const char* format : {"plain", "wecom", "dingtalk", "feishu"}) {
        SCOPED_TRACE(format);
        WebhookReceiver receiver;
        // The lambda answers the three webhook settings and empty for every other name, so only
        // one channel is configured and exactly one outcome is expected.
        const ChannelSettings settings = AlertChannelsFrom([&](const char* name) -> std::string {
            const std::string n = name;
            if (n == "ZARKEL_ALERT_WEBHOOK") return receiver.Url();
            if (n == "ZARKEL_ALERT_WEBHOOK_FORMAT") return format;
            if (n == "ZARKEL_ALERT_WEBHOOK_SECRET") return "SECabc123";
            return {};
        });
        ASSERT_TRUE(settings.error.empty());
        // The last argument is a millisecond timestamp. The dingtalk case expects it verbatim in
        // the timestamp query parameter.
        const auto outcomes = SendAlertReport(settings.channels, Report(), kRun, 1700000000000);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].error, "");
        const auto posts = receiver.Posts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].contentType, "application/json; charset=utf-8");
        const json body = json::parse(posts[0].body);
        // Only the plain format carries structured fields. The bot formats are only required to
        // contain the rule text somewhere in the body.
        if (std::string(format) == "plain") {
            EXPECT_EQ(body["alerts"].size(), 2u);
            // The fail mark must arrive as UTF-8 on the wire.
            EXPECT_EQ(body["alerts"][1]["before"], u8"\u00d7");
            EXPECT_EQ(body["run"]["outcome"], "stopped");
        } else {
            EXPECT_NE(body.dump().find("baidu falls 20%"), std::string::npos);
        }
        // Only dingtalk signs, deriving sign from the secret and the timestamp. The other formats
        // add no query even though a secret is set.
        if (std::string(format) == "dingtalk") {
            ASSERT_EQ(posts[0].query.count("sign"), 1u);
            EXPECT_EQ(posts[0].query.find("timestamp")->second, "1700000000000");
            EXPECT_EQ(posts[0].query.find("sign")->second,
                      "N5P09a4+p1AMJIJWnIvQd2Yxw9+fu/oEBnPrjCcsLXk=");
        } else {
            EXPECT_TRUE(posts[0].query.empty());
        }
        // Writes each format's pretty-printed body into the directory the variable names, one file
        // per format.
        if (keep != nullptr) {
            std::ofstream(std::string(keep) + "/webhook-" + format + ".json") << body.dump(2);
        }
    }
}

// An empty report returns no outcome at all and posts nothing, even though a webhook is
// configured.
TEST(AlertChannels, NothingIsSentForARunWithoutAlerts) {
    WebhookReceiver receiver;
    AlertChannels channels;
    channels.webhookUrl = receiver.Url();
    EXPECT_TRUE(SendAlertReport(channels, {}, kRun, 0).empty());
    EXPECT_TRUE(receiver.Posts().empty());
}

TEST(AlertChannels, AWrongFormatOrAFailingWebhookIsSaid) {
    // Only the format is set, to an unknown word, and the error text must name that word.
    const ChannelSettings wrong = AlertChannelsFrom([](const char* name) -> std::string {
        return std::string(name) == "ZARKEL_ALERT_WEBHOOK_FORMAT" ? "slack" : "";
    });
    EXPECT_NE(wrong.error.find("slack"), std::string::npos);

    // Answers every post with status 500, which must reach the outcome's error text.
    httplib::Server refusing;
    refusing.Post("/hook",
                  [](const httplib::Request&, httplib::Response& reply) { reply.status = 500; });
    const int port = refusing.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { refusing.listen_after_bind(); });
    while (!refusing.is_running()) std::this_thread::yield();
    AlertChannels channels;
    channels.webhookUrl = "http://127.0.0.1:" + std::to_string(port) + "/hook";
    // Sends while the server still listens; stop and join follow only afterwards.
    const auto outcomes = SendAlertReport(channels, Report(), kRun, 0);
    refusing.stop();
    serving.join();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, "webhook answered 500");
}

// aiosmtpd on 127.0.0.1 with a certificate of its own, stopped by its PID.
class SmtpSink final {
  public:
    explicit SmtpSink(const TempDir& dir) : m_dir(dir) {
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            dir.File("key.pem") + " -out " + dir.File("cert.pem") + " 2>/dev/null";
        // A nonzero status means openssl failed or could not be run.
        if (std::system(make.c_str()) != 0) return;
        std::filesystem::create_directory(dir.File("mail"));
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe's write end, and its copy of the read end is closed,
        // so only the parent reads the port line.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(ZARKEL_TEST_SOURCE_DIR) + "/smtp_sink.py";
        std::vector<std::string> args = {"/usr/bin/python3",
                                         script,
                                         dir.File("cert.pem"),
                                         dir.File("key.pem"),
                                         dir.File("mail"),
                                         "alice",
                                         "s3cret"};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must outlive the posix_spawn call.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // A failed spawn resets the pid to 0, so the destructor sends no signal.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The port line comes once the server listens.
        FILE* lines = ::fdopen(out[0], "r");
        // Blocks until the sink prints its port. A failed read, for example end of input because
        // the child exited, leaves the port at 0.
        if (lines != nullptr && std::fscanf(lines, "%d", &m_port) != 1) m_port = 0;
        if (lines != nullptr) std::fclose(lines);
    }
    // Terminates the sink and reaps it, so no zombie process outlives the test.
    ~SmtpSink() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }
    std::string CaFile() const { return m_dir.File("cert.pem"); }
    // Reads mail/1.eml, mail/2.eml and onward until the first missing number, so stored messages
    // must be numbered from 1 without gaps.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (int i = 1;; ++i) {
            std::ifstream in(m_dir.File("mail/" + std::to_string(i) + ".eml"), std::ios::binary);
            if (!in) break;
            messages.emplace_back(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
        }
        return messages;
    }

  private:
    // Held by reference: the TempDir must outlive the sink.
    const TempDir& m_dir;
    pid_t m_pid = 0;
    int m_port = 0;
};

// Skips every byte outside the alphabet (line breaks, '=' padding), adds six bits per digit and
// emits a byte whenever eight are pending. Example "TWE=": T=19 and W=22 give 12 bits, emitting
// (1238>>4)&0xFF=77 ('M'). E=4 then gives 10 bits, emitting (79236>>2)&0xFF=97 ('a'). The '=' is
// skipped, so the result is "Ma".
std::string Base64Decoded(const std::string& text) {
    static const std::string kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t digit = kDigits.find(c);
        if (digit == std::string::npos) continue;
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

TEST(AlertChannels, MailGoesOverStartTlsWithItsPasswordAsOneMessagePerRun) {
    TempDir dir;
    // If the certificate or the spawn failed, the port stays 0 and the next assertion stops the
    // test.
    SmtpSink sink(dir);
    ASSERT_GT(sink.Port(), 0) << "the SMTP server did not start";
    AlertChannels channels;
    // A plain smtp URL. The test name expects an upgrade to TLS, checked against the sink's own
    // certificate through caFile.
    channels.mail.url = "smtp://127.0.0.1:" + std::to_string(sink.Port());
    channels.mail.user = "alice";
    channels.mail.password = "s3cret";
    channels.mail.caFile = sink.CaFile();
    channels.mailFrom = "zarkel@example.com";
    // Both recipients are expected in one X-Rcpt header, in this order.
    channels.mailTo = {"ops@example.com", "me@example.com"};

    const auto outcomes = SendAlertReport(channels, Report(), kRun, 0);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, "");
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& mail = messages[0];
    EXPECT_NE(mail.find("X-Rcpt: ops@example.com,me@example.com"), std::string::npos);
    // The subject must be an encoded word in base64 UTF-8.
    EXPECT_NE(mail.find("Subject: =?UTF-8?B?"), std::string::npos);
    // The body starts after the first blank line and is base64, so it is decoded before being
    // searched.
    const std::string body = Base64Decoded(mail.substr(mail.find("\r\n\r\n") + 4));
    // rfind at position 0 tests a prefix: the text must begin with the product name and the alert
    // count, 2.
    EXPECT_EQ(body.rfind("Zarkel: 2 ", 0), 0u) << body;
    EXPECT_NE(body.find("a.com"), std::string::npos);
    EXPECT_NE(body.find("100 -> 50"), std::string::npos);
    EXPECT_NE(body.find("pr returns"), std::string::npos);

    // A wrong password is refused and said, and sends nothing more.
    channels.mail.password = "wrong";
    // With a bad password there is still one outcome, its error must not contain the password, and
    // the sink must still hold only the first message.
    const auto refused = SendAlertReport(channels, Report(), kRun, 0);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].error, "");
    EXPECT_EQ(refused[0].error.find("wrong"), std::string::npos);
    EXPECT_EQ(sink.Messages().size(), 1u);
}

}  // namespace
