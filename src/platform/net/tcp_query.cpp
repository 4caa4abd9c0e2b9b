/*
 * Sends one request over TCP and collects the reply until the peer closes. Every step (resolving,
 * connecting, sending and receiving) is held to one deadline fixed at the start and to the cancel
 * flag, with polls of at most 100 ms between checks. The resolved addresses are tried in turn,
 * IPv4 before IPv6, each on a Socket that closes itself when the attempt ends. The first address
 * that connects carries the whole exchange.
 */
#include "platform/net/tcp_query.h"

#include <algorithm>

#include "platform/net/name_lookup.h"
#include "platform/socket_api.h"

namespace {

using Clock = std::chrono::steady_clock;

class Socket final {
  public:
    explicit Socket(SocketHandle fd) : m_fd(fd) {}
    ~Socket() { CloseSocket(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SocketHandle fd() const { return m_fd; }

  private:
    SocketHandle m_fd;
};

// The deadline is absolute, so time spent in one step is taken from the steps after it.
struct Limits {
    Clock::time_point deadline;
    const std::atomic<bool>* cancel;
};

// Waits for `events` on fd until the deadline; false on time-out, cancel or error.
bool WaitFor(SocketHandle fd, short events, const Limits& limits) {
    for (;;) {
        if (limits.cancel != nullptr && limits.cancel->load()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        // Capping each poll at 100 ms keeps the cancel flag and the deadline checked while nothing
        // happens.
        const int n = PollSockets(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        if (n > 0) return true;
        // A poll that times out, or that reports a would-block condition, loops to the next check.
        if (n < 0 && !LastCallWouldBlock()) return false;
    }
}

bool ConnectTo(SocketHandle fd, const sockaddr* address, SocketLength length,
               const Limits& limits) {
    if (connect(fd, address, length) == 0) return true;
    // Completion of a pending connect shows as writability, and its result is then read from
    // SO_ERROR.
    if (!LastConnectInProgress()) return false;
    if (!WaitFor(fd, POLLOUT, limits)) return false;
    int error = 0;
    SocketLength size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
           error == 0;
}

std::optional<std::string> Exchange(SocketHandle fd, std::string_view request, const Limits& limits,
                                    std::size_t cap) {
    while (!request.empty()) {
        if (!WaitFor(fd, POLLOUT, limits)) return std::nullopt;
        const long n = SendSome(fd, request.data(), request.size());
        if (n < 0) {
            if (LastCallWouldBlock()) continue;
            return std::nullopt;
        }
        request.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string reply;
    char buffer[8192];
    for (;;) {
        if (!WaitFor(fd, POLLIN, limits)) return std::nullopt;
        const long n = ReceiveSome(fd, buffer, sizeof buffer);
        // The peer closing the connection marks the end of the reply.
        if (n == 0) return reply;
        if (n < 0) {
            if (LastCallWouldBlock()) continue;
            return std::nullopt;
        }
        // With a cap of 10, 8 bytes held and 5 more received, the reply would pass the cap, so the
        // exchange fails.
        if (reply.size() + static_cast<std::size_t>(n) > cap) return std::nullopt;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
}

// Binds `fd` to the numeric `local` address; false when it is not of `family` or the bind
// fails. Nothing to do without one.
bool BindLocal(SocketHandle fd, int family, const std::string& local) {
    if (local.empty()) return true;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        return inet_pton(AF_INET, local.c_str(), &address.sin_addr) == 1 &&
               bind(fd, reinterpret_cast<sockaddr*>(&address),
                    static_cast<SocketLength>(sizeof address)) == 0;
    }
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        return inet_pton(AF_INET6, local.c_str(), &address.sin6_addr) == 1 &&
               bind(fd, reinterpret_cast<sockaddr*>(&address),
                    static_cast<SocketLength>(sizeof address)) == 0;
    }
    // No other family can take a local address, so that address is skipped.
    return false;
}

}  // namespace

std::optional<std::string> TcpQuery(const std::string& host, int port, std::string_view request,
                                    std::chrono::milliseconds timeout, std::size_t cap,
                                    const std::atomic<bool>* cancel,
                                    const std::string& localAddress) {
    if (!SocketsReady()) return std::nullopt;
    const Limits limits{Clock::now() + timeout, cancel};
    // Resolution may use up much of the timeout; connect and exchange get whatever is left of the
    // same deadline.
    const auto resolved = ResolveHost(host, timeout, cancel);
    if (!resolved) return std::nullopt;
    std::vector<std::string> addresses = resolved->ipv4;
    addresses.insert(addresses.end(), resolved->ipv6.begin(), resolved->ipv6.end());
    for (const std::string& numeric : addresses) {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* info = nullptr;
        const std::string service = std::to_string(port);
        // The numeric hints make getaddrinfo only build the socket address with the port, without
        // another lookup.
        if (getaddrinfo(numeric.c_str(), service.c_str(), &hints, &info) != 0) continue;
        Socket socket(OpenSocket(info->ai_family, SOCK_STREAM, 0));
        // A local address of the other family makes BindLocal fail, so that address is passed
        // over.
        const bool connected = socket.fd() != kNoSocket &&
                               BindLocal(socket.fd(), info->ai_family, localAddress) &&
                               ConnectTo(socket.fd(), info->ai_addr,
                                         static_cast<SocketLength>(info->ai_addrlen), limits);
        freeaddrinfo(info);
        // Once connected, the exchange's result is final; a failure there does not try the
        // remaining addresses.
        if (connected) return Exchange(socket.fd(), request, limits, cap);
        if (Clock::now() >= limits.deadline) break;
    }
    return std::nullopt;
}
