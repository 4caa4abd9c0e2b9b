#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

// host[:port] of the batch-lookup service, or a comma list of them: the environment variable
// ZARKEL_SERVICE_HOST when it is set and not empty, else the value built into the program.
Text ServiceHost();

// The entries of a comma list of host[:port]: blanks around them dropped, empty and repeated
// entries left out, and so is one that cannot be a host[:port] (a blank, "/", "@", "?", "#"
// inside it, or longer than kMaxServiceHostBytes). At most kMaxServiceHosts entries.
inline constexpr std::size_t kMaxServiceHosts = 32;
inline constexpr std::size_t kMaxServiceHostBytes = 261;  // a name, brackets, colon and port
std::vector<Text> SplitServiceHosts(std::string_view list);

// Where the lookups go: asked for the host before each lookup, and told when a lookup got
// nothing back, so that a service the program runs can be looked at before the next one.
class ServiceHosts {
  public:
    virtual ~ServiceHosts() = default;
    // host[:port]; empty when there is no service to ask.
    virtual Text CurrentHost() = 0;
    virtual void NoReplyFrom(const Text& /*host*/) {}
    // How many services there are to try: a lookup that got nothing from one may ask another.
    virtual std::size_t HostCount() { return 1; }
    // The token the services want in each request; empty for none.
    virtual std::string BearerToken() { return {}; }
};

class FixedServiceHost final : public ServiceHosts {
  public:
    explicit FixedServiceHost(Text host) : m_host(std::move(host)) {}
    Text CurrentHost() override { return m_host; }

  private:
    Text m_host;
};

// Several services that answer alike: each lookup goes to the next in turn, and one that gave
// no reply is passed over for `pause`. When every one is passed over, the one whose pause
// ends first is asked all the same. Callable from any thread.
class ServiceHostList final : public ServiceHosts {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit ServiceHostList(std::vector<Text> hosts,
                             std::chrono::milliseconds pause = std::chrono::seconds(30),
                             Clock clock = std::chrono::steady_clock::now);
    Text CurrentHost() override;
    void NoReplyFrom(const Text& host) override;
    std::size_t HostCount() override { return m_hosts.size(); }

  private:
    struct Entry {
        Text host;
        std::chrono::steady_clock::time_point passedOverUntil{};
    };
    std::vector<Entry> m_hosts;
    const std::chrono::milliseconds m_pause;
    const Clock m_clock;
    std::mutex m_mutex;
    std::size_t m_next = 0;
};
