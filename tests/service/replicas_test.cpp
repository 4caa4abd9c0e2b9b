// Three zarkel-lookupd processes sharing one Redis, against a fake engine that blocks any
// source address asking faster than it tolerates and fake sites: the cells one replica gives,
// each lookup done once, and every identity's pace kept across the replicas.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/redis_server.h"
#include "service/service_fixture.h"
#include "support/fake_engine.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kInterval = 300ms;
// The engine blocks an address asking again sooner than this: the interval less the jitter of
// three processes' HTTP stacks on a busy machine.
constexpr auto kTolerance = 150ms;

// One zarkel-lookupd on 127.0.0.1 with an ephemeral port, its folders in a temporary folder
// and only the settings given; ended by its process id.
class LookupdProcess final {
  public:
    explicit LookupdProcess(const std::map<std::string, std::string>& settings) {
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + m_home.path(),
                                                "XDG_CONFIG_HOME=" + m_home.File("config"),
                                                "XDG_CACHE_HOME=" + m_home.File("cache"),
                                                "XDG_DATA_HOME=" + m_home.File("data")};
        for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = LOOKUPD_BINARY;
        std::string listen = "--listen";
        std::string address = "127.0.0.1:0";
        char* argv[] = {program.data(), listen.data(), address.data(), nullptr};

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        close(out[1]);
        m_output = out[0];
        if (m_pid > 0) m_port = ReadPort();
    }
    ~LookupdProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    LookupdProcess(const LookupdProcess&) = delete;
    LookupdProcess& operator=(const LookupdProcess&) = delete;

    // 0 when it did not say it listens.
    int port() const { return m_port; }

  private:
    // The port of the line "zarkel-lookupd: listening on 127.0.0.1:PORT", waited for.
    int ReadPort() {
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        const std::string mark = "listening on 127.0.0.1:";
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_output, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(m_output, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
            const std::size_t at = said.find(mark);
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
                return std::atoi(said.c_str() + at + mark.size());
            }
        }
        ADD_FAILURE() << "zarkel-lookupd did not start: " << said;
        return 0;
    }

    TempDir m_home;
    pid_t m_pid = -1;
    int m_output = -1;
    int m_port = 0;
};

// A site whose page has a title and one outbound link.
std::unique_ptr<FakeWeb> Site(int number) {
    auto site = std::make_unique<FakeWeb>();
    const std::string page = "<title>Site " + std::to_string(number) +
                             "</title><a href=\"http://elsewhere.example/\">out</a>";
    site->server().Get("/", [page](const httplib::Request&, httplib::Response& reply) {
        reply.set_content(page, "text/html; charset=utf-8");
    });
    site->Start();
    return site;
}

// What a cell shows and says of its figure.
std::string Cell(const ReasonedAnswer& answer) {
    return answer.body + " [" + answer.origin + "]" + answer.reason;
}

TEST(ReplicasTest, ThreeReplicasGiveTheCellsOfOneAndAskTheFakesOnce) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    FakeEngine engine(kTolerance);
    std::vector<std::unique_ptr<FakeWeb>> sites;
    for (int i = 0; i < 6; ++i) sites.push_back(Site(i));
    struct Asked {
        std::string kind;
        std::string host;
    };
    std::vector<Asked> cells;
    for (const auto& site : sites) {
        for (const char* kind : {"baidu", "title", "daochu"})
            cells.push_back({kind, site->HostPort()});
    }
    const std::map<std::string, std::string> common = {
        {"ZARKEL_LOOKUP_BAIDU_URL", engine.SearchUrl()},
        {"ZARKEL_LOOKUP_SOGOU_URL", "http://127.0.0.1:9/sogou?query=site%3A"},
        {"ZARKEL_LOOKUP_SO360_URL", "http://127.0.0.1:9/so?q=site%3A"},
        {"ZARKEL_LOOKUP_ENGINE_INTERVAL_MS", std::to_string(kInterval.count())},
        {"ZARKEL_LOOKUP_PRIVATE_TARGETS", "allow"},
        {"ZARKEL_LOOKUP_PEER_CONNECTIONS", "4096"},
    };

    // One replica alone, through an identity of its own.
    std::vector<std::string> alone;
    {
        auto settings = common;
        settings["ZARKEL_LOOKUP_EGRESS"] = "bind:127.0.0.93";
        LookupdProcess one(settings);
        ASSERT_NE(one.port(), 0);
        for (const Asked& cell : cells) {
            alone.push_back(Cell(AskWithReason(one.port(), cell.kind, cell.host)));
        }
    }
    ASSERT_EQ(engine.BySource()["127.0.0.93"].pages, sites.size());
    for (const std::string& cell : alone) EXPECT_EQ(cell.find("-1"), std::string::npos) << cell;

    // Three replicas sharing Redis and two identities, each cell asked of two of them at once,
    // as two desktops of a team would.
    auto settings = common;
    settings["ZARKEL_LOOKUP_EGRESS"] = "bind:127.0.0.91,bind:127.0.0.92";
    settings["ZARKEL_LOOKUP_REDIS"] = redis.Url();
    std::vector<std::unique_ptr<LookupdProcess>> replicas;
    for (int i = 0; i < 3; ++i) {
        replicas.push_back(std::make_unique<LookupdProcess>(settings));
        ASSERT_NE(replicas.back()->port(), 0);
    }
    std::vector<std::future<ReasonedAnswer>> answers;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (std::size_t of : {i % 3, (i + 1) % 3}) {
            answers.push_back(std::async(std::launch::async, [&, i, of] {
                return AskWithReason(replicas[of]->port(), cells[i].kind, cells[i].host);
            }));
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(Cell(answers[i].get()), alone[i / 2])
            << cells[i / 2].kind << " " << cells[i / 2].host;
    }

    // Each lookup reached the fakes once, and neither identity was ever too fast for the engine.
    const auto seen = engine.BySource();
    EXPECT_EQ(engine.Total().verifications, 0u);
    EXPECT_EQ(seen.at("127.0.0.91").pages + seen.at("127.0.0.92").pages, sites.size());
    EXPECT_EQ(seen.size(), 3u);  // .93 of the lone replica, and the two shared identities
    for (const auto& site : sites) EXPECT_EQ(site->RequestCount(), 2u) << site->HostPort();

    // Every replica lists the three, and its figures read as Prometheus reads them.
    const std::string status = GetHttp10(replicas[0]->port(), "/status");
    for (const auto& replica : replicas) {
        EXPECT_NE(status.find("127.0.0.1:" + std::to_string(replica->port())), std::string::npos)
            << status;
    }
    std::size_t turns = 0;
    for (const auto& replica : replicas) {
        const std::string parsed = ParsedByPrometheus(GetHttp10(replica->port(), "/metrics"));
        for (const char* sample : {"zarkel_redis_up{} 1\n", "zarkel_redis_errors_total{} 0\n"}) {
            EXPECT_NE(parsed.find(sample), std::string::npos) << sample << parsed;
        }
        for (const char* identity : {"identity=bind:127.0.0.91} ", "identity=bind:127.0.0.92} "}) {
            const std::string name = "zarkel_engine_turns_total{engine=http://127.0.0.1:";
            for (std::size_t at = parsed.find(name); at != std::string::npos;
                 at = parsed.find(name, at + 1)) {
                const std::size_t end = parsed.find('\n', at);
                const std::string line = parsed.substr(at, end - at);
                const std::size_t mark = line.find(identity);
                if (mark != std::string::npos) {
                    turns += std::stoul(line.substr(mark + std::string(identity).size()));
                }
            }
        }
    }
    // The replicas together booked one turn per engine lookup.
    EXPECT_EQ(turns, sites.size());
}

}  // namespace
