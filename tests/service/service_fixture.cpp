/*
 * Supplies helpers that service tests share. FakeWeb and FakeWhois are loopback servers on
 * ephemeral ports; each records what it receives on its own thread, behind a mutex.
 * LoopbackSettings points every outside service at a closed local port. The raw HTTP/1.0 clients
 * read each reply until the service closes the connection. AskWithReason builds the get.php query
 * from the kind, the percent-encoded address and the tag, then splits the reply into its body and
 * two headers. ParsedByPrometheus passes metrics text through python3's prometheus_client parser
 * to get a sorted listing that can be compared.
 */
#include "service/service_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/file_io.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_kinds.h"
#include "protocol/figure_origin.h"
#include "protocol/percent_encoding.h"
#include "support/temp_dir.h"

FakeWeb::FakeWeb() {
    // Every request is recorded under the mutex before routing. Returning Unhandled lets the
    // handlers added through server() still answer it.
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back({request.target, request.headers, std::chrono::steady_clock::now(),
                          request.remote_addr});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

FakeWeb::~FakeWeb() {
    // stop makes listen_after_bind return, which lets the join finish; a FakeWeb never started has
    // no joinable thread.
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

void FakeWeb::Start() {
    // The port is bound before the thread starts, so port() is known once Start returns. The yield
    // loop then waits until the server accepts connections.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::yield();
}

std::vector<FakeWeb::Seen> FakeWeb::Requests() {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

ServiceSettings LoopbackSettings() {
    ServiceSettings settings;
    settings.baiduUrl = "http://127.0.0.1:9/baidu?wd=site%3A";
    settings.sogouUrl = "http://127.0.0.1:9/sogou?query=site%3A";
    settings.so360Url = "http://127.0.0.1:9/so?q=site%3A";
    settings.whoisServer = "127.0.0.1";
    settings.whoisPort = 9;
    settings.openPageRankUrl = "http://127.0.0.1:9/opr";
    settings.rdapBootstrapUrl = "http://127.0.0.1:9/rdap/dns.json";
    settings.engineInterval = std::chrono::milliseconds(0);
    settings.rdapInterval = std::chrono::milliseconds(0);
    settings.fetchTimeout = std::chrono::milliseconds(5000);
    settings.whoisTimeout = std::chrono::milliseconds(5000);
    // Every test client comes from 127.0.0.1: a crowd of them is not one greedy peer.
    settings.pendingPerPeer = 4096;
    return settings;
}

std::string TagOf(const std::string& kind) {
    const FigureKind* figure = FindFigureKind(kind);
    return figure == nullptr ? "00000" : std::string(figure->tag);
}

std::string RawExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // A failed connect leaves the reply empty.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process. A short send
        // skips reading altogether.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            // Reading ends when recv returns 0 at the service's close, or on an error.
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    close(fd);
    return reply;
}

namespace {

// The whole reply to a GET over HTTP/1.0, "" when none came.
std::string RawHttp10(int port, const std::string& target) {
    // An HTTP/1.0 request without keep-alive has the service close after replying, and that close
    // is what ends RawExchange's read loop.
    return RawExchange(port, "GET " + target + " HTTP/1.0\r\nAccept: */*\r\n\r\n");
}

}  // namespace

std::string GetHttp10(int port, const std::string& target) {
    const std::string reply = RawHttp10(port, target);
    const std::size_t body = reply.find("\r\n\r\n");
    // Adding 4 skips the blank line that ends the headers.
    return body == std::string::npos ? "<no reply>" : reply.substr(body + 4);
}

std::string Ask(const LookupService& service, const std::string& kind, const std::string& address) {
    return GetHttp10(service.Port(),
                     "/get.php?" + kind + "&" + PercentEncode(address) + "&" + TagOf(kind));
}

ReasonedAnswer AskWithReason(const LookupService& service, const std::string& kind,
                             const std::string& address) {
    return AskWithReason(service.Port(), kind, address);
}

ReasonedAnswer AskWithReason(int port, const std::string& kind, const std::string& address) {
    const std::string reply =
        RawHttp10(port, "/get.php?" + kind + "&" + PercentEncode(address) + "&" + TagOf(kind));
    const std::size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return {"<no reply>", "", ""};
    // The head keeps the last header's CRLF, so every field sits between a leading CRLF and the
    // next one. The status line never matches, because nothing precedes it.
    const std::string head = reply.substr(0, end + 2);
    const auto field = [&head](std::string_view header) -> std::string {
        const std::string name = std::string("\r\n") + std::string(header) + ": ";
        const std::size_t at = head.find(name);
        // A missing header reads as an empty string.
        if (at == std::string::npos) return {};
        const std::size_t from = at + name.size();
        return head.substr(from, head.find("\r\n", from) - from);
    };
    return {reply.substr(end + 4), field(kReasonHeader), field(kOriginHeader)};
}

std::string ParsedByPrometheus(const std::string& text) {
    TempDir dir;
    const std::string file = dir.File("metrics.txt");
    // The text goes to a file rather than onto the command line, so its quotes and newlines need
    // no shell escaping.
    if (!WriteWholeFile(file, text)) return "<not written>";
    // Labels and samples are both sorted, so the result does not depend on the order of the input.
    // Stderr is merged so that a parse error appears in the output.
    const std::string command =
        "/usr/bin/python3 -c 'import sys\n"
        "from prometheus_client.parser import text_string_to_metric_families as parse\n"
        "lines = []\n"
        "for family in parse(open(sys.argv[1], encoding=\"utf-8\").read()):\n"
        "    for s in family.samples:\n"
        "        labels = \",\".join(k + \"=\" + v for k, v in sorted(s.labels.items()))\n"
        "        lines.append(\"%s{%s} %g\" % (s.name, labels, s.value))\n"
        "print(\"\\n\".join(sorted(lines)))' " +
        file + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        // A nonzero exit marks the parser's refusal. If popen itself fails, the output stays
        // empty.
        if (pclose(pipe) != 0) return "<parser failed>\n" + output;
    }
    return output;
}

bool WaitUntil(const std::function<bool()>& condition) {
    // Generous: it costs nothing when the condition comes, and a sanitizer build is slow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is checked before the deadline each round and polled every 5 ms, so a
    // condition that holds right at the deadline still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

FakeWhois::FakeWhois(std::function<std::string(const std::string&)> answer)
    : m_answer(std::move(answer)) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0, left by the zeroed address, lets the kernel choose the port. getsockname reads it
    // back before the thread starts, so port() is ready when the constructor returns.
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 16);
    socklen_t size = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

FakeWhois::~FakeWhois() {
    shutdown(m_listener, SHUT_RDWR);  // wakes accept
    // Serve returns once accept fails, so the join cannot hang. The listener is closed only after
    // the thread has stopped using it.
    m_thread.join();
    close(m_listener);
}

std::vector<std::string> FakeWhois::Queries() {
    std::lock_guard lock(m_mutex);
    return m_queries;
}

std::vector<std::string> FakeWhois::Sources() {
    std::lock_guard lock(m_mutex);
    return m_sources;
}

void FakeWhois::Serve() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int client = accept(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        // A failed accept, as after the shutdown in the destructor, ends the loop.
        if (client < 0) return;
        char from[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, from, sizeof from);
        std::string query;
        char c = 0;
        while (recv(client, &c, 1, 0) == 1 && c != '\n') query += c;
        // Bytes are read one at a time up to LF and a trailing CR is dropped, so "example.com\r\n"
        // is recorded as "example.com".
        if (!query.empty() && query.back() == '\r') query.pop_back();
        {
            // Query and source are pushed under one lock, which keeps the two lists aligned by
            // index.
            std::lock_guard lock(m_mutex);
            m_queries.push_back(query);
            m_sources.emplace_back(from);
        }
        // The answer function runs outside the lock, so Queries and Sources are not held up while
        // it runs. Connections are served one at a time.
        const std::string reply = m_answer(query);
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(client);
    }
}
