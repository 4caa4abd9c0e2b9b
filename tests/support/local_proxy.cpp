/*
 * Starts tinyproxy or microsocks as a child process on a free loopback port, with stdio sent to
 * /dev/null, and polls the port until it accepts a connection or ten seconds pass. Url gives the
 * scheme for the kind. Stop sends SIGTERM and reaps the child. The destructor calls Stop, so a
 * proxy stopped early is not signalled twice.
 */
#include "support/local_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace {

sockaddr_in AddressOf(const std::string& address, int port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    return in;
}

// A plain TCP connect used as a readiness probe; the socket is closed at once, whatever the
// result.
bool Accepts(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in in = AddressOf(address, port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0;
    close(fd);
    return ok;
}

// The argv pointers point into `arguments`, which outlives the exec; the list is closed by the
// nullptr that execvp needs.
pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        // If exec fails, the child leaves at once with 127, so it never goes on running the test's
        // code; the parent only sees a process that never listens, which leaves Ready false.
        _exit(127);
    }
    return pid;
}

}  // namespace

// Binding port 0 lets the kernel pick a port, which getsockname reads back; closing the socket
// frees it so the proxy can bind it next.
int FreePortOn(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in = AddressOf(address, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    socklen_t length = sizeof in;
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
    close(fd);
    return ntohs(in.sin_port);
}

LocalProxy::LocalProxy(Kind kind, std::string listenAddress, std::string outgoingAddress,
                       std::string user, std::string password)
    : m_options{kind, std::move(listenAddress), std::move(outgoingAddress), std::move(user),
                std::move(password)} {
    m_port = FreePortOn(m_options.listenAddress);
    const std::string port = std::to_string(m_port);
    if (m_options.kind == Kind::kTinyproxy) {
        const std::string config = m_folder.File("tinyproxy.conf");
        std::ofstream out(config);
        out << "Port " << port << "\nListen " << m_options.listenAddress << "\nBind "
            << m_options.outgoingAddress
            << "\nTimeout 30\nMaxClients 200\nAllow 127.0.0.0/8\nLogLevel Critical\n"
               "DisableViaHeader Yes\n";
        // tinyproxy will not keep root's rights.
        if (getuid() == 0) out << "User nobody\nGroup nogroup\n";
        if (!m_options.user.empty()) {
            out << "BasicAuth " << m_options.user << " " << m_options.password << "\n";
        }
        out.close();
        m_pid = Spawn({"tinyproxy", "-d", "-c", config});
    } else {
        std::vector<std::string> arguments = {"microsocks", "-i", m_options.listenAddress,  "-p",
                                              port,         "-b", m_options.outgoingAddress};
        if (!m_options.user.empty()) {
            // The credentials are added only when a user is given; otherwise the proxy asks for
            // none.
            arguments.insert(arguments.end(), {"-u", m_options.user, "-P", m_options.password});
        }
        m_pid = Spawn(arguments);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A fork failure leaves m_pid at -1 and skips the wait, so Ready stays false. The loop polls
    // every 10 ms until the deadline.
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (Accepts(m_options.listenAddress, m_port)) {
            m_ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LocalProxy::~LocalProxy() {
    Stop();
}

std::string LocalProxy::Url() const {
    return std::string(m_options.kind == Kind::kTinyproxy ? "http://" : "socks5://") +
           m_options.listenAddress + ":" + std::to_string(m_port);
}

void LocalProxy::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    // Resetting the id makes later calls, the destructor's among them, do nothing.
    m_pid = -1;
}
