#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "service/redis/redis_address.h"
#include "service/redis/redis_link.h"
#include "support/temp_dir.h"

// The tests' links: a lost Redis shows within a second, yet a command stalled a few hundred
// milliseconds on a loaded machine (a sanitizer build beside other builds) is not taken for one.
inline constexpr RedisLink::Options kTestRedisLink{.timeout = std::chrono::seconds(1),
                                                   .retryPause = std::chrono::milliseconds(200)};

// A redis-server of the test's own on 127.0.0.1, with a temporary folder and no persistence;
// stopped by its process id. Stop and Start again keep the port, as a restarted Redis would.
class RedisServer final {
  public:
    RedisServer();
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Starts the server and waits until it answers; false when it did not.
    bool Start();
    void Stop();
    // Freezes the server (it holds its connections and answers nothing) and thaws it.
    void Freeze();
    void Thaw();

    int port() const { return m_port; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(m_port) + "/0"; }
    RedisAddress Address() const { return *ParseRedisAddress(Url()); }

  private:
    bool StartOnPort();

    TempDir m_folder;
    int m_port;
    pid_t m_pid = -1;
    bool m_started = false;
};
