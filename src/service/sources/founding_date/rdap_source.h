#pragma once

#include <string>

#include "platform/net/web_fetch.h"
#include "service/desk/figure_source.h"
#include "service/desk/server_pacers.h"
#include "service/sources/founding_date/rdap_bootstrap.h"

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

// The registration date from the registry's RDAP server that IANA's bootstrap names: one
// request at a time per server, and a server that answers 429 or 5xx is left alone for the
// engines' back-off time.
class RdapSource final {
  public:
    explicit RdapSource(SourceContext context);
    RdapAnswer Lookup(const std::string& domain);
    void Stop();

  private:
    SourceContext m_context;
    RdapBootstrap m_bootstrap;
    ServerPacers m_pacers;  // by base URL
    // Connections kept to the registries' servers between lookups; no cookies.
    WebSession m_session{WebSession::Cookies::kNone};
};
