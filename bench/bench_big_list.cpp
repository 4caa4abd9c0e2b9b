// zarkel-batch over 100,000 hosts with ip and title and --pause 0, against an instant loopback
// site: the real programs (zarkel-batch and the zarkel-lookupd it starts), so the figures are
// theirs. Reports the time per host and the peak memory of each program, read from /proc while
// they run.
//
// The site answers on port P of 127.0.0.1 to 127.0.0.250; the hosts are "127.0.0.X:P/N", so
// every line is its own host for the run and its history, the service fetches 250 sites in
// turn, and the same site comes back only 250 hosts later (past the service's work ahead).
// The answer cache is off, so every figure is looked up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 100'000;
constexpr int kSites = 250;
constexpr double kTargetMsPerHost = 1.0;
constexpr double kTargetMegabytes = 150.0;

// Accepts on every site's socket and answers each request with a small page, then closes.
class InstantSite final {
  public:
    bool Start() {
        for (int attempt = 0; attempt < 20 && m_listeners.empty(); ++attempt) {
            if (!Listen()) Close();
        }
        if (m_listeners.empty()) return false;
        m_thread = std::thread([this] { Serve(); });
        return true;
    }
    ~InstantSite() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        Close();
    }
    int Port() const { return m_port; }
    long Served() const { return m_served; }

  private:
    static int Bind(int octet, int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl((127u << 24) | static_cast<unsigned>(octet));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4096) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The first site takes an ephemeral port, the others the same one.
    bool Listen() {
        const int first = Bind(1, 0);
        if (first < 0) return false;
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        ::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &size);
        m_port = ntohs(bound.sin_port);
        m_listeners.push_back(first);
        for (int octet = 2; octet <= kSites; ++octet) {
            const int fd = Bind(octet, m_port);
            if (fd < 0) return false;
            m_listeners.push_back(fd);
        }
        return true;
    }

    void Close() {
        for (const int fd : m_listeners) ::close(fd);
        m_listeners.clear();
    }

    void Serve() {
        const int poll = ::epoll_create1(EPOLL_CLOEXEC);
        for (const int fd : m_listeners) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = static_cast<std::uint64_t>(fd) << 1;  // low bit 0: a listener
            ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
        }
        static const std::string kPage = "<html><head><title>instant</title></head></html>";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(kPage.size()) + "\r\nConnection: close\r\n\r\n" +
                                  kPage;
        epoll_event events[256];
        char buffer[8192];
        while (!m_stop) {
            const int ready = ::epoll_wait(poll, events, 256, 100);
            for (int i = 0; i < ready; ++i) {
                const int fd = static_cast<int>(events[i].data.u64 >> 1);
                if ((events[i].data.u64 & 1) == 0) {
                    while (true) {
                        const int client =
                            ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                        if (client < 0) break;
                        epoll_event event{};
                        event.events = EPOLLIN | EPOLLRDHUP;
                        event.data.u64 = (static_cast<std::uint64_t>(client) << 1) | 1;
                        ::epoll_ctl(poll, EPOLL_CTL_ADD, client, &event);
                    }
                    continue;
                }
                // One read holds a request head this small; answer it and close.
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    [[maybe_unused]] const ssize_t sent = ::write(fd, reply.data(), reply.size());
                    ++m_served;
                }
                ::close(fd);
            }
        }
        ::close(poll);
    }

    std::vector<int> m_listeners;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<long> m_served = 0;
    std::thread m_thread;
};

// The peak resident memory of a process, in kB; 0 once it is gone.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The first child of a process (zarkel-batch's service), or 0.
pid_t FirstChild(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

}  // namespace

int main(int, char** argv) {
    const std::filesystem::path programs =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string batch = (programs / "zarkel-batch").string();
    if (!std::filesystem::exists(batch) || !std::filesystem::exists(programs / "zarkel-lookupd")) {
        std::fprintf(stderr, "%s: build zarkel-batch and zarkel-lookupd first\n", argv[0]);
        return 1;
    }
    InstantSite site;
    if (!site.Start()) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1 to 127.0.0.%d\n", argv[0], kSites);
        return 1;
    }

    const auto directory = std::filesystem::temp_directory_path() /
                           ("zarkel-bench-big-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string listPath = (directory / "hosts.txt").string();
    const std::string csvPath = (directory / "out.csv").string();
    {
        std::ofstream list(listPath, std::ios::binary);
        for (int i = 0; i < kHosts; ++i) {
            list << "127.0.0." << (i % kSites + 1) << ':' << site.Port() << '/' << i << "\r\n";
        }
    }

    // The user's folders in the temporary one: the run's history and settings stay there.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("ZARKEL_") || text.starts_with("XDG_") || text.starts_with("HOME=") ||
            text.find("_proxy=") != std::string_view::npos) {
            continue;
        }
        environment.emplace_back(text);
    }
    const std::string home = directory.string();
    for (const std::string& entry :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
          "XDG_CACHE_HOME=" + home + "/cache", std::string("ZARKEL_LOOKUP_CACHE_S=0"),
          std::string("ZARKEL_LOOKUP_PRIVATE_TARGETS=allow")}) {
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {batch,     "--list", listPath, "--figures", "ip,title",
                                     "--pause", "0",      "--csv",  csvPath,     "--quiet"};
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, batch.c_str(), nullptr, nullptr, argp.data(), envp.data()) != 0) {
        std::fprintf(stderr, "%s: cannot start %s\n", argv[0], batch.c_str());
        return 1;
    }
    long batchPeak = 0;
    long servicePeak = 0;
    pid_t service = 0;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        batchPeak = std::max(batchPeak, PeakKilobytes(pid));
        if (service == 0) service = FirstChild(pid);
        if (service != 0) servicePeak = std::max(servicePeak, PeakKilobytes(service));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    long filled = 0;
    long lines = 0;
    {
        std::ifstream csv(csvPath);
        std::string line;
        std::getline(csv, line);  // the header
        while (std::getline(csv, line)) {
            ++lines;
            // The host, then its IP among the cells: the address twice, and the title.
            const std::size_t host = line.find("127.0.0.");
            if (line.find("instant") != std::string::npos && host != std::string::npos &&
                line.find("127.0.0.", host + 1) != std::string::npos) {
                ++filled;
            }
        }
    }
    std::filesystem::remove_all(directory);

    const double msPerHost = seconds * 1000.0 / kHosts;
    const double batchMb = static_cast<double>(batchPeak) / 1024.0;
    const double serviceMb = static_cast<double>(servicePeak) / 1024.0;
    std::printf(
        "big_list_run: %.1f s for %d hosts x ip, title (exit status %d, %ld rows, %ld with "
        "both figures, %ld site requests)\n",
        seconds, kHosts, WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines, filled,
        site.Served());
    std::printf("big_list_time_per_host: %.3f ms (target: <= %.1f)\n", msPerHost, kTargetMsPerHost);
    std::printf("big_list_batch_peak_memory: %.1f MB (target: <= %.0f)\n", batchMb,
                kTargetMegabytes);
    std::printf("big_list_service_peak_memory: %.1f MB (target: <= %.0f)\n", serviceMb,
                kTargetMegabytes);
    const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && filled == kHosts;
    return whole && msPerHost <= kTargetMsPerHost && batchMb <= kTargetMegabytes &&
                   serviceMb <= kTargetMegabytes
               ? 0
               : 1;
}
