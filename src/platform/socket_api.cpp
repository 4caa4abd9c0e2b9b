/*
 * Linux side of the socket shims: thin wrappers over the Berkeley calls. Sockets are made
 * non-blocking and close-on-exec when created or accepted, SIGPIPE is suppressed on each send, and
 * errno sorts the failures. SocketWaker uses one eventfd both to poll and to write to, so Wake
 * makes it readable.
 */
#include "platform/socket_api.h"

#include <sys/eventfd.h>

#include <cstdint>

bool SocketsReady() {
    return true;
}

SocketHandle OpenSocket(int family, int type, int protocol) {
    // The flags are set in the socket call itself, so no second fcntl step is needed.
    return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
}

bool MakeNonBlocking(SocketHandle socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    // The flags are read first so the other status flags are kept; a failed read stops before
    // anything is written.
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool MakeBlocking(SocketHandle socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) ::close(socket);
}

long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    return ::send(socket, data, size, MSG_NOSIGNAL);
}

long ReceiveSome(SocketHandle socket, char* data, std::size_t size) {
    return ::recv(socket, data, size, 0);
}

bool LastCallWouldBlock() {
    // EINTR counts too, since an interrupted call is simply tried again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool LastConnectInProgress() {
    return errno == EINPROGRESS;
}

int PollSockets(pollfd* watched, std::size_t count, int timeoutMs) {
    return ::poll(watched, count, timeoutMs);
}

SocketHandle AcceptSocket(SocketHandle listening, sockaddr* from, SocketLength* length) {
    return ::accept4(listening, from, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

bool LastAcceptOutOfResources() {
    return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
}

void SetSendTimeout(SocketHandle socket, std::chrono::milliseconds limit) {
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(limit);
    // The limit is split into whole seconds and the remaining microseconds: 2500 ms gives {2,
    // 500000}.
    timeval value{static_cast<time_t>(micro.count() / 1000000),
                  static_cast<suseconds_t>(micro.count() % 1000000)};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// shutdown sends the end of stream after the data already queued, so the peer reads the whole
// answer before the descriptor closes.
void CloseAfterSending(SocketHandle socket) {
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}

// One eventfd serves as both ends.
SocketWaker::SocketWaker() : m_pollable(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    m_sender = m_pollable;
}

SocketWaker::~SocketWaker() {
    if (m_pollable != kNoSocket) ::close(m_pollable);
}

void SocketWaker::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_sender, &one, sizeof one);
}
