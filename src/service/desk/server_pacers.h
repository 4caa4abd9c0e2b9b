#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service/desk/request_pacer.h"

// One RequestPacer per server, made on first use with the same interval and back-off; Stop
// stops those made so far and every one made later.
class ServerPacers final {
  public:
    ServerPacers(std::chrono::milliseconds interval, std::chrono::seconds backoff);

    // The pacer of `server`; it lives as long as this object.
    RequestPacer& For(const std::string& server);
    void Stop();

  private:
    std::chrono::milliseconds m_interval;
    std::chrono::seconds m_backoff;
    std::mutex m_mutex;
    bool m_stopped = false;
    std::map<std::string, std::unique_ptr<RequestPacer>> m_pacers;
};
