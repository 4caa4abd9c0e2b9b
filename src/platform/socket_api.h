#pragma once

// The socket calls the network parts share, one code path on both platforms: Berkeley
// sockets on Linux, Winsock on Windows, with the few differences behind small shims.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstddef>

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
// Winsock has no SIGPIPE to suppress.
inline constexpr int kNoSignalFlag = 0;
using SocketLength = int;
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kNoSignalFlag = MSG_NOSIGNAL;
using SocketLength = socklen_t;
#endif

// Starts the socket library once per process (Winsock needs it before any call); true when
// sockets can be used.
bool SocketsReady();

// A new stream or datagram socket, non-blocking and not inherited by children.
SocketHandle OpenSocket(int family, int type, int protocol);
// A socket this process opened by other means, made non-blocking; false when it cannot be.
bool MakeNonBlocking(SocketHandle socket);
bool MakeBlocking(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// send / recv with a byte count and no signal on a broken connection; -1 on an error.
long SendSome(SocketHandle socket, const char* data, std::size_t size);
long ReceiveSome(SocketHandle socket, char* data, std::size_t size);

// After a failed call: whether it only would have blocked (or was interrupted), so that
// waiting and trying again is right.
bool LastCallWouldBlock();
// After a failed non-blocking connect: whether the connection is under way.
bool LastConnectInProgress();

// poll() over sockets; the same struct and flags on both platforms.
int PollSockets(pollfd* watched, std::size_t count, int timeoutMs);

// accept() giving a non-blocking socket not inherited by children; kNoSocket when none.
SocketHandle AcceptSocket(SocketHandle listening, sockaddr* from, SocketLength* length);
// After a failed accept: whether the system ran out of descriptors or memory.
bool LastAcceptOutOfResources();

// Each blocking send waits at most `limit`.
void SetSendTimeout(SocketHandle socket, std::chrono::milliseconds limit);
// Ends the sending side (the peer reads the end of the answer), then closes.
void CloseAfterSending(SocketHandle socket);

// A socket that polls readable once Wake() is called: another thread's way to end a poll.
class SocketWaker final {
  public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    bool ok() const { return m_pollable != kNoSocket; }
    SocketHandle pollable() const { return m_pollable; }
    void Wake();

  private:
    SocketHandle m_pollable = kNoSocket;
    SocketHandle m_sender = kNoSocket;
};
