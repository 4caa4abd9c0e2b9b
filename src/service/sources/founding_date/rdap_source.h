#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/web_fetch.h"
#include "service/desk/figure_source.h"
#include "service/sources/founding_date/rdap_bootstrap.h"

class EgressPool;
class MemoryPaceBook;

// What RDAP says about a registered domain.
struct RdapAnswer {
    enum class Kind {
        kDate,           // the registration date
        kNotRegistered,  // the registry's server answered 404
        kNoAnswer,       // no server, no reply, a busy server, or no registration event
    };
    Kind kind = Kind::kNoAnswer;
    std::string date;
    std::string server = {};  // the host of the RDAP server that answered
};

// The registration date from the registry's RDAP server that IANA's bootstrap names, asked
// through the egress identities as the engines are: per identity and server one request at
// a time, their starts the RDAP interval apart, through the identity whose turn comes first.
// A 429 or 403 leaves that identity alone at that server for the engines' back-off time and
// the lookup goes on through another; a 5xx leaves it alone as well, without a retry. A proxy
// that fails is tried again through one other identity only: a server that is down must not
// cost a time-out per identity.
class RdapSource final {
  public:
    explicit RdapSource(SourceContext context);
    ~RdapSource();
    RdapAnswer Lookup(const std::string& domain);
    void Stop();

  private:
    using Clock = std::chrono::steady_clock;
    // One identity's turn at one server.
    struct Turn {
        std::mutex mutex;  // held for the request
        Clock::time_point lastStart{};
    };
    // kRefused: this identity is left alone there; kFailed: its proxy failed.
    enum class Next { kAnswer, kRefused, kFailed };
    Turn& TurnAt(const std::string& base, std::size_t identity);
    bool Sleep(std::chrono::milliseconds wait);
    Next Ask(const std::string& base, const std::string& url, std::size_t identity,
             RdapAnswer& answer);

    SourceContext m_context;
    RdapBootstrap m_bootstrap;
    std::unique_ptr<MemoryPaceBook> m_ownBook;  // without the desk's pool: `direct` alone
    std::unique_ptr<EgressPool> m_ownPool;
    EgressPool& m_pool;
    // Connections kept to the registries' servers between lookups, per identity; no cookies.
    std::vector<std::unique_ptr<WebSession>> m_sessions;
    std::mutex m_turnsMutex;
    std::map<std::string, std::vector<std::unique_ptr<Turn>>> m_turns;  // by base URL
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    bool m_stopped = false;
};
