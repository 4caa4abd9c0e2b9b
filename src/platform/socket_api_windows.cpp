/*
 * Windows side of the socket shims over Winsock. The library is started once, on first use.
 * Sockets are made non-inheritable and switched to non-blocking with ioctlsocket, byte counts are
 * clamped to int, and WSAGetLastError sorts the failures. SocketWaker pairs two loopback UDP
 * sockets because WSAPoll watches sockets only; Wake sends one byte, which makes the receiver
 * readable.
 */
#include "platform/socket_api.h"

#include <climits>

bool SocketsReady() {
    // Started once and never cleaned up: sockets are used until the process ends.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SocketHandle OpenSocket(int family, int type, int protocol) {
    // Each open goes through the one-time startup, so callers need not call SocketsReady first.
    if (!SocketsReady()) return kNoSocket;
    const SocketHandle socket = ::WSASocketW(family, type, protocol, nullptr, 0,
                                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == kNoSocket) return kNoSocket;
    // WSASocketW has no non-blocking flag, so the mode is set afterwards, and a socket that cannot
    // be switched is closed instead of returned.
    if (!MakeNonBlocking(socket)) {
        ::closesocket(socket);
        return kNoSocket;
    }
    return socket;
}

bool MakeNonBlocking(SocketHandle socket) {
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

bool MakeBlocking(SocketHandle socket) {
    u_long off = 0;
    return ::ioctlsocket(socket, FIONBIO, &off) == 0;
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) ::closesocket(socket);
}

long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    // Winsock counts bytes in an int, so a larger request is clamped to INT_MAX and the caller
    // sees a short count, as with any partial send.
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    return ::send(socket, data, chunk, 0);
}

long ReceiveSome(SocketHandle socket, char* data, std::size_t size) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    return ::recv(socket, data, chunk, 0);
}

bool LastCallWouldBlock() {
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

bool LastConnectInProgress() {
    const int error = ::WSAGetLastError();
    // A non-blocking connect on Winsock reports WSAEWOULDBLOCK where Berkeley sockets report
    // EINPROGRESS.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

int PollSockets(pollfd* watched, std::size_t count, int timeoutMs) {
    return ::WSAPoll(watched, static_cast<ULONG>(count), timeoutMs);
}

SocketHandle AcceptSocket(SocketHandle listening, sockaddr* from, SocketLength* length) {
    const SocketHandle socket = ::accept(listening, from, length);
    if (socket == kNoSocket) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    if (!MakeNonBlocking(socket)) {
        ::closesocket(socket);
        return kNoSocket;
    }
    return socket;
}

bool LastAcceptOutOfResources() {
    const int error = ::WSAGetLastError();
    return error == WSAEMFILE || error == WSAENOBUFS;
}

void SetSendTimeout(SocketHandle socket, std::chrono::milliseconds limit) {
    // Here SO_SNDTIMEO takes milliseconds as a DWORD, not the timeval used on Linux.
    const DWORD value = static_cast<DWORD>(limit.count());
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value),
                 sizeof value);
}

void CloseAfterSending(SocketHandle socket) {
    ::shutdown(socket, SD_SEND);
    ::closesocket(socket);
}

// WSAPoll waits on sockets only: a datagram to a loopback socket of our own is the signal. The
// two are connected to each other, so a datagram any other process sends to the receiver's
// port is dropped and never reads as a wake-up.
SocketWaker::SocketWaker() {
    if (!SocketsReady()) return;
    const SocketHandle receiver = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const SocketHandle sender = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const auto bindToLoopback = [](SocketHandle socket, sockaddr_in& address) {
        address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    };
    sockaddr_in receiverAddress{};
    sockaddr_in senderAddress{};
    // Each socket is connected to the other's bound address, which getsockname reads back because
    // bind was given port 0 and the system chose the port.
    const bool ready =
        receiver != kNoSocket && sender != kNoSocket && bindToLoopback(receiver, receiverAddress) &&
        bindToLoopback(sender, senderAddress) &&
        ::connect(receiver, reinterpret_cast<sockaddr*>(&senderAddress), sizeof senderAddress) ==
            0 &&
        ::connect(sender, reinterpret_cast<sockaddr*>(&receiverAddress), sizeof receiverAddress) ==
            0;
    // If any step fails, both sockets are closed and ok() stays false, since m_pollable still
    // holds kNoSocket.
    if (!ready) {
        CloseSocket(receiver);
        CloseSocket(sender);
        return;
    }
    m_pollable = receiver;
    m_sender = sender;
}

SocketWaker::~SocketWaker() {
    CloseSocket(m_pollable);
    CloseSocket(m_sender);
}

void SocketWaker::Wake() {
    const char one = 1;
    ::send(m_sender, &one, 1, 0);
}
