/*
 * Sends a raw HTTP/1.0 GET over plain sockets. With no keep-alive the server closes after its
 * reply, so reading until recv returns 0 collects all of it.
 */
#include "loopback_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string LoopbackGet(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nAccept: */*\r\n\r\n";
        // MSG_NOSIGNAL makes a closed peer give an error instead of a SIGPIPE.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const std::size_t body = reply.find("\r\n\r\n");
    // The status line and headers are dropped without being checked. A failed connect leaves reply
    // empty, so the result is "".
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}
