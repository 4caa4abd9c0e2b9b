#pragma once

#include <sys/types.h>
#include <string>

#include "support/temp_dir.h"

// A real proxy from Debian, started on a loopback address for a test and stopped by its
// process id: tinyproxy (HTTP, plain and CONNECT) or microsocks (SOCKS5), each sending from
// its own outgoing address so that a server sees one source address per proxy.
class LocalProxy final {
  public:
    enum class Kind { kTinyproxy, kMicrosocks };
    struct Options {
        Kind kind = Kind::kTinyproxy;
        std::string listenAddress;    // 127.0.0.x
        std::string outgoingAddress;  // 127.0.0.y
        std::string user;             // with a password: the proxy asks for both
        std::string password;
    };
    LocalProxy(Kind kind, std::string listenAddress, std::string outgoingAddress,
               std::string user = {}, std::string password = {});
    ~LocalProxy();
    LocalProxy(const LocalProxy&) = delete;
    LocalProxy& operator=(const LocalProxy&) = delete;

    // True once the proxy accepts connections (false after a few seconds without).
    bool Ready() const { return m_ready; }
    // "http://127.0.0.x:PORT" or "socks5://127.0.0.x:PORT", without credentials.
    std::string Url() const;
    // Ends the proxy now: its port refuses connections from then on.
    void Stop();

  private:
    Options m_options;
    TempDir m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// A TCP port on `address` that nothing listens on (just released by this process).
int FreePortOn(const std::string& address);
