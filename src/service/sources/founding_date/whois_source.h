#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "service/desk/figure_source.h"
#include "service/egress/egress_spread.h"

// The founding date from WHOIS on port 43: the root names each top-level domain's server,
// which is asked for the registered domain. Spread over the identities (when the setting says
// so), an exchange goes out from the machine's own address or a bind identity's address only:
// a proxy or an interface name cannot carry it.
class WhoisSource final : public FigureSource {
  public:
    explicit WhoisSource(SourceContext context)
        : m_context(context), m_spread(context.egress, context.settings.egressAll) {}
    SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) override;

  private:
    std::optional<std::string> ServerFor(const std::string& tld);
    // The source address of the next exchange; empty: the machine's own.
    std::string NextSourceAddress();

    SourceContext m_context;
    EgressSpread m_spread;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_servers;  // top-level domain -> server
};
