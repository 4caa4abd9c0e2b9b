/*
 * Serves HTTP/1.x with one poll-loop thread and a pool of worker threads. The loop accepts
 * connections, reads each head and then its body into one buffer, and refuses with a status the
 * moment a rule fails. A complete request is queued under `mutex`, and a worker calls the handler,
 * writes the answer with blocking sends and closes the socket; workers are started on demand up to
 * maxWorkers. Start binds and listens before the loop thread runs. Stop wakes and joins the loop
 * first, then closes the queued sockets unanswered and joins the workers.
 */
#include "platform/http_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http_status.h"
#include "platform/listen_socket.h"
#include "platform/socket_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every answer closes the connection. A HEAD answer keeps the headers and the Content-Length of
// the body it leaves out.
std::string Response(const HttpAnswer& answer, bool withBody, std::chrono::seconds retryAfter) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      std::string(HttpStatusText(answer.status)) + "\r\n";
    // A 204 gets no handler headers and no Content-Type either.
    if (answer.status == 204) return out + "Connection: close\r\n\r\n";  // no body, no length
    bool retryNamed = false;
    for (const auto& [name, value] : answer.headers) {
        // A header whose name or value holds CR or LF is dropped, so no handler string can add
        // lines to the response.
        if ((name + value).find_first_of("\r\n") != std::string::npos) continue;
        out += name + ": " + value + "\r\n";
        retryNamed = retryNamed || name == "Retry-After";
    }
    // Example: a retryAfter of 5 s adds Retry-After: 5 unless the handler named one.
    if (answer.status == 503 && !retryNamed) {
        out += "Retry-After: " + std::to_string(retryAfter.count()) + "\r\n";
    }
    out += "Content-Type: " + answer.contentType +
           "\r\nContent-Length: " + std::to_string(answer.body.size()) +
           "\r\nConnection: close\r\n\r\n";
    if (withBody) out += answer.body;
    return out;
}

HttpAnswer Refusal(int status) {
    // The body is the status text itself; a 401 also names the Bearer scheme.
    HttpAnswer answer{status, "text/plain; charset=utf-8", std::string(HttpStatusText(status))};
    if (status == 401) answer.headers.emplace_back("WWW-Authenticate", "Bearer");
    return answer;
}

// The address as text, an IPv4-mapped IPv6 one in its IPv4 form: one peer, one key.
std::string PeerText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        }
    }
    // `text` starts zeroed, so any other address family gives an empty string, and all such peers
    // share one key.
    return text;
}

// Sends what fits without waiting: for refusals the event loop gives on its own.
// The connections the loop holds are non-blocking.
void SendWithoutWaiting(SocketHandle fd, const std::string& bytes) {
    [[maybe_unused]] const long sent = SendSome(fd, bytes.data(), bytes.size());
}

void SendAll(SocketHandle fd, std::string_view bytes) {
    // Stops once all bytes are out, when a send returns 0, or on a failure that is not
    // would-block.
    while (!bytes.empty()) {
        const long n = SendSome(fd, bytes.data(), bytes.size());
        if (n < 0 && LastCallWouldBlock()) continue;
        if (n <= 0) return;  // gone, or not reading within the send time-out
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void CloseAnswered(SocketHandle fd) {
    CloseAfterSending(fd);
}

// Tries each address getaddrinfo returns until one binds and listens. An empty `bindAddress`
// passes a null node with AI_PASSIVE, which gives the wildcard addresses; port 0 lets the system
// choose, and BoundPort reads the result back.
SocketHandle ListenOn(const std::string& bindAddress, int port, int backlog) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(bindAddress.empty() ? nullptr : bindAddress.c_str(), service.c_str(), &hints,
                      &found) != 0) {
        return kNoSocket;
    }
    SocketHandle fd = kNoSocket;
    for (addrinfo* a = found; a != nullptr && fd == kNoSocket; a = a->ai_next) {
        fd = OpenSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == kNoSocket) continue;
        SetListenSocketOptions(fd);
        if (::bind(fd, a->ai_addr, static_cast<SocketLength>(a->ai_addrlen)) != 0 ||
            ::listen(fd, backlog) != 0) {
            CloseSocket(fd);
            fd = kNoSocket;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// -1 when getsockname fails; any family other than IPv4 is read as IPv6.
int BoundPort(SocketHandle fd) {
    sockaddr_storage address{};
    SocketLength length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// One connection the loop is still reading. `bytes` holds the head and then the body. `headEnd` is
// the body's offset once `head` is set. `deadline` is the head time-out until the head is read,
// then the body time-out. `bodyHold` keeps the body's share of the byte budget.
struct Connection {
    SocketHandle fd = kNoSocket;
    Clock::time_point deadline;
    std::string peer;
    std::string bytes;
    std::optional<HttpRequestHead> head;  // once read, the body follows
    std::size_t headEnd = 0;
    ByteBudget::Hold bodyHold;
};

// A complete request waiting for a worker, with the socket it is answered on.
struct Job {
    SocketHandle fd = kNoSocket;
    HttpRequest request;
};

}  // namespace

// The members up to `loop` are set by Start and then used by the loop thread and Stop. The members
// from `mutex` on are shared by the loop, the workers and Stop, and only touched under `mutex`.
struct HttpServer::State {
    Handler handler;
    HttpServerOptions options;
    SocketHandle listenFd = kNoSocket;
    std::unique_ptr<SocketWaker> waker;
    int port = 0;
    bool stopped = false;
    std::thread loop;

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<Job> jobs;
    std::vector<std::thread> workers;
    // Workers waiting for a job; Enqueue starts a new worker only when jobs outnumber them.
    std::size_t idleWorkers = 0;
    bool stopping = false;

    void RunLoop();
    // 0 while the head is incomplete or once it is taken; else the status that refuses it.
    int ReadHead(Connection& c, Clock::time_point now) const;
    void Refuse(SocketHandle fd, int status) const;
    void Enqueue(SocketHandle fd, HttpRequest request);
    void RunWorker();
    void Answer(Job& job);
};

// `polled[0]` is the waker and `polled[1]` the listening socket, or kNoSocket while not accepting,
// so connection i is always at i + 2.
void HttpServer::State::RunLoop() {
    std::vector<Connection> connections;
    // Open connections per peer text; an entry is erased when its count reaches zero.
    std::unordered_map<std::string, std::size_t> pendingByPeer;
    const auto dropPending = [&pendingByPeer](const Connection& c) {
        const auto count = pendingByPeer.find(c.peer);
        if (count != pendingByPeer.end() && --count->second == 0) pendingByPeer.erase(count);
    };
    std::vector<pollfd> polled;
    Clock::time_point acceptPausedUntil{};
    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool accepting =
            connections.size() < options.maxPendingConnections && now >= acceptPausedUntil;
        polled.clear();
        polled.push_back({waker->pollable(), POLLIN, 0});
        polled.push_back({accepting ? listenFd : kNoSocket, POLLIN, 0});
        // Sleeps until the earliest deadline or the end of an accept pause. Example: a deadline
        // 2.3 ms away waits 3 ms, and one two minutes away waits 60000 ms and is then recomputed.
        Clock::time_point next =
            now < acceptPausedUntil ? acceptPausedUntil : Clock::time_point::max();
        for (const Connection& c : connections) {
            polled.push_back({c.fd, POLLIN, 0});
            next = std::min(next, c.deadline);
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
        }
        // A failed poll ends the loop unless LastCallWouldBlock reports it.
        if (PollSockets(polled.data(), polled.size(), timeout) < 0 && !LastCallWouldBlock()) break;
        // The connections still open are closed after the loop.
        if (polled[0].revents != 0) break;  // Stop

        // Connections first: the indices of `polled` follow `connections` from 2 on.
        const Clock::time_point after = Clock::now();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            bool open = true;
            if (polled[i + 2].revents != 0) {
                char buffer[65536];
                // Before the head, one byte past kMaxHttpHeadBytes is read so an over-long head
                // shows as 431. After it, reading stops at the body's end. Example: headEnd 100,
                // contentLength 50 and 120 bytes held give a room of 30.
                const std::size_t want =
                    c.head ? c.headEnd + c.head->contentLength : kMaxHttpHeadBytes + 1;
                const std::size_t room = std::min(want - c.bytes.size(), sizeof buffer);
                const long n = ReceiveSome(c.fd, buffer, room);
                if (n > 0) {
                    c.bytes.append(buffer, static_cast<std::size_t>(n));
                    if (!c.head) {
                        const int refusal = ReadHead(c, after);
                        if (refusal != 0) {
                            Refuse(c.fd, refusal);
                            open = false;
                        }
                    }
                    // Also true in the same read that completed the head, as with a GET whose
                    // Content-Length is 0.
                    if (open && c.head && c.bytes.size() >= c.headEnd + c.head->contentLength) {
                        // The buffer becomes the body: a large one is never held twice.
                        std::string body = std::move(c.bytes);
                        body.erase(0, c.headEnd);
                        // Bytes past the body, such as a pipelined next request, are dropped.
                        body.resize(c.head->contentLength);
                        // The peer is copied: its pending count is dropped by it below.
                        Enqueue(c.fd, HttpRequest{std::move(*c.head), std::move(body), c.peer,
                                                  std::move(c.bodyHold)});
                        open = false;
                    }
                } else if (n == 0 || !LastCallWouldBlock()) {
                    CloseSocket(c.fd);
                    open = false;
                }
            }
            // A connection still waiting for its head is closed silently; one waiting for its body
            // first gets a 408.
            if (open && after >= c.deadline) {
                // Too slow: the time-out covers the whole head, then the whole body.
                if (c.head) SendWithoutWaiting(c.fd, Response(Refusal(408), true, {}));
                CloseSocket(c.fd);
                open = false;
            }
            // Releases the peer's count and the budget share of every connection dropped this
            // round; a hold moved into the request is already empty.
            if (!open) {
                dropPending(c);
                c.bodyHold = {};
                continue;
            }
            // Compacts in place and keeps the order; `polled` is rebuilt from `connections` on the
            // next round.
            if (kept != i) connections[kept] = std::move(c);  // never a self-move: it empties
            ++kept;
        }
        connections.resize(kept);

        if (accepting && polled[1].revents != 0) {
            // Drains the backlog until the pending cap is reached or accept fails.
            while (connections.size() < options.maxPendingConnections) {
                sockaddr_storage from{};
                SocketLength fromLength = sizeof from;
                const SocketHandle fd =
                    AcceptSocket(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (fd != kNoSocket) {
                    std::string peer = PeerText(from);
                    std::size_t& pending = pendingByPeer[peer];
                    // A peer at its cap gets a 503 and is not counted.
                    if (pending >= options.maxPendingPerPeer) {
                        Refuse(fd, 503);
                        continue;
                    }
                    ++pending;
                    // The head time-out starts at accept.
                    connections.push_back({fd,
                                           Clock::now() + options.headTimeout,
                                           std::move(peer),
                                           {},
                                           std::nullopt,
                                           0,
                                           {}});
                    continue;
                }
                // After a pause the loop polls the listening socket again and retries.
                if (LastAcceptOutOfResources()) {
                    // Out of descriptors: leave the rest in the backlog for a moment instead
                    // of spinning on a listening socket that stays readable.
                    acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
                }
                break;  // EAGAIN, or a connection that went away before its accept
            }
        }
    }
    for (const Connection& c : connections) CloseSocket(c.fd);
}

// The rules are checked in order, and the first one that fails picks the status; for example, a
// chunked POST over the size limit gets 501, not 413. Budget is reserved only after every other
// rule passes, so a refused head holds none. A 503 from Reserve means that many bytes are not free
// right now.
int HttpServer::State::ReadHead(Connection& c, Clock::time_point now) const {
    const std::size_t end = HttpHeadEnd(c.bytes);
    // Still no blank line after more than kMaxHttpHeadBytes bytes means the head is too long.
    if (end == std::string::npos) return c.bytes.size() > kMaxHttpHeadBytes ? 431 : 0;
    auto head = ParseHttpRequestHead(std::string_view(c.bytes).substr(0, end));
    if (!head) return 400;
    if (head->method != "GET" && head->method != "HEAD" && head->method != "POST") return 405;
    if (head->chunked) return 501;
    if (head->expect == HttpRequestHead::Expect::kUnknown) return 417;
    if (options.admits && !options.admits(*head)) return 401;
    const std::size_t length = head->contentLength;
    if (length > options.maxBodyBytes) return 413;
    if (length > 0 && options.bodyBudget != nullptr) {
        if (length > options.bodyBudget->Limit()) return 413;  // never fits: no use trying again
        auto hold = options.bodyBudget->Reserve(length);
        if (!hold) return 503;
        c.bodyHold = std::move(*hold);
    }
    // The interim 100 is sent only when the body has not already arrived in full.
    if (head->expect == HttpRequestHead::Expect::kContinue && c.bytes.size() < end + length) {
        SendWithoutWaiting(c.fd, "HTTP/1.1 100 " + std::string(HttpStatusText(100)) + "\r\n\r\n");
    }
    c.bytes.reserve(end + length);  // to the byte: growing by doubling would pass the budget
    c.head = std::move(head);
    c.headEnd = end;
    // The body time-out restarts from the moment the head was read.
    c.deadline = now + options.bodyTimeout;
    return 0;
}

void HttpServer::State::Refuse(SocketHandle fd, int status) const {
    // Sends the refusal without blocking and then closes with CloseAfterSending.
    SendWithoutWaiting(fd, Response(Refusal(status), true, options.retryAfter));
    CloseAnswered(fd);
}

// Refuses with 503 when stopping or when maxQueuedRequests jobs already wait, and unlocks first
// because Refuse writes to the socket. When jobs outnumber idle workers and fewer than maxWorkers
// exist, a worker is started. If that start fails and no worker exists, the job is taken back and
// refused; otherwise it waits for the workers that exist.
void HttpServer::State::Enqueue(SocketHandle fd, HttpRequest request) {
    std::unique_lock lock(mutex);
    if (stopping || jobs.size() >= options.maxQueuedRequests) {
        lock.unlock();
        Refuse(fd, 503);
        return;
    }
    jobs.push_back({fd, std::move(request)});
    if (idleWorkers < jobs.size() && workers.size() < options.maxWorkers) {
        try {
            workers.emplace_back([this] { RunWorker(); });
        } catch (const std::system_error&) {
            // No thread to be had: the workers there are take the job in turn.
            if (workers.empty()) {
                jobs.pop_back();
                lock.unlock();
                Refuse(fd, 503);
                return;
            }
        }
    }
    // One idle worker is enough for the one new job.
    queued.notify_one();
}

// Holds `mutex` except while answering, and counts itself idle only while waiting. It returns only
// when stopping with an empty queue; Stop empties the queue before waking the workers.
void HttpServer::State::RunWorker() {
    std::unique_lock lock(mutex);
    for (;;) {
        ++idleWorkers;
        queued.wait(lock, [this] { return stopping || !jobs.empty(); });
        --idleWorkers;
        if (jobs.empty()) return;  // stopping, nothing left
        Job job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        Answer(job);
        lock.lock();
    }
}

void HttpServer::State::Answer(Job& job) {
    // Back to blocking writes, each bounded by the send time-out.
    MakeBlocking(job.fd);
    SetSendTimeout(job.fd, options.sendTimeout);
    // A HEAD answer is built from the same handler result but without its body.
    const bool withBody = job.request.head.method != "HEAD";
    const HttpAnswer answer = handler(std::move(job.request));
    SendAll(job.fd, Response(answer, withBody, options.retryAfter));
    CloseAnswered(job.fd);
}

HttpServer::HttpServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

HttpServer::~HttpServer() {
    Stop();
    CloseSocket(m_state->listenFd);
}

// Returns nullptr when no address binds, the waker fails or the port cannot be read. In the last
// two cases the half-built server's destructor runs Stop, which closes the listening socket
// without any loop to join.
std::unique_ptr<HttpServer> HttpServer::Start(const std::string& bindAddress, int port,
                                              Handler handler, HttpServerOptions options) {
    auto state = std::make_unique<State>();
    state->handler = std::move(handler);
    state->options = options;
    state->listenFd = ListenOn(bindAddress, port, options.backlog);
    if (state->listenFd == kNoSocket) return nullptr;
    state->port = BoundPort(state->listenFd);
    state->waker = std::make_unique<SocketWaker>();
    std::unique_ptr<HttpServer> server(new HttpServer(std::move(state)));
    if (!server->m_state->waker->ok() || server->m_state->port <= 0) return nullptr;
    State* s = server->m_state.get();
    // The socket already listens: connections made before the loop runs wait in the backlog.
    s->loop = std::thread([s] { s->RunLoop(); });
    return server;
}

int HttpServer::Port() const {
    return m_state->port;
}

// Runs once: `stopped` makes later calls, including the destructor's, return at once. Joining the
// loop first means no Enqueue can run once `stopping` is set.
void HttpServer::Stop() {
    State& s = *m_state;
    if (s.stopped) return;
    s.stopped = true;
    if (s.loop.joinable()) {
        s.waker->Wake();
        s.loop.join();
    }
    // No new connection from here on: the port is free for another server.
    CloseSocket(s.listenFd);
    s.listenFd = kNoSocket;
    std::vector<std::thread> workers;
    std::deque<Job> unanswered;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        unanswered.swap(s.jobs);
        workers.swap(s.workers);
    }
    s.queued.notify_all();
    // Queued requests get no response; their sockets are only closed.
    for (const Job& job : unanswered) CloseSocket(job.fd);
    // Each worker finishes the request it is answering before it returns.
    for (std::thread& worker : workers) worker.join();
}
