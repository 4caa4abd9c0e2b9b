#include "redis_server.h"

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "service/redis/redis_link.h"

extern char** environ;

namespace {

// A port on 127.0.0.1 that nothing listens on (just released by this process).
int UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Whether the server answering on the port is this process: a port picked and released may
// be taken by another run's server before ours binds it, and that one would answer instead.
bool AnswersAs(RedisLink& link, pid_t pid) {
    const auto info = link.Command({"INFO", "server"});
    if (!info) return false;
    const std::string line = "process_id:" + std::to_string(pid) + "\r\n";
    return info->text.find(line) != std::string::npos;
}

}  // namespace

RedisServer::RedisServer() : m_port(UnusedPort()) {}

RedisServer::~RedisServer() {
    Stop();
}

bool RedisServer::Start() {
    // A first start moves to another port when its own is taken; a restart keeps its port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnPort()) {
            m_started = true;
            return true;
        }
        if (m_started) return false;
        m_port = UnusedPort();
    }
    return false;
}

bool RedisServer::StartOnPort() {
    const std::string port = std::to_string(m_port);
    std::vector<std::string> words = {
        "redis-server", "--port",        port,      "--bind",    "127.0.0.1",
        "--dir",        m_folder.path(), "--save",  "",          "--appendonly",
        "no",           "--loglevel",    "warning", "--logfile", m_folder.File("log")};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return false;
    }
    RedisLink link(Address(), {.timeout = std::chrono::milliseconds(200),
                               .retryPause = std::chrono::milliseconds(0)});
    // Until it answers, or ten seconds on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {  // it could not bind the port
            m_pid = -1;
            return false;
        }
        const auto pong = link.Command({"PING"});
        if (pong && pong->text == "PONG") {
            if (AnswersAs(link, m_pid)) return true;
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Stop();
    return false;
}

void RedisServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void RedisServer::Freeze() {
    if (m_pid > 0) kill(m_pid, SIGSTOP);
}

void RedisServer::Thaw() {
    if (m_pid > 0) kill(m_pid, SIGCONT);
}
