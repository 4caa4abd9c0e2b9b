/*
 * Finds a registered domain's founding date over WHOIS in two steps. First, ServerFor asks the
 * configured root server about the domain's top-level domain and remembers the server it names.
 * Then Lookup asks that server about the domain and reads the date out of the reply. Each exchange
 * takes its source address from NextSourceAddress, so queries rotate over the spread's ways. The
 * top-level-domain-to-server map is shared between lookups and guarded by m_mutex, while the
 * network exchanges run outside the lock.
 */
#include "service/sources/founding_date/whois_source.h"

#include "platform/net/tcp_query.h"
#include "service/shared/site_address.h"
#include "service/sources/founding_date/whois_reply.h"

namespace {

// Byte cap handed to every TcpQuery here, for root and registry replies alike.
constexpr std::size_t kWhoisCap = 256 * 1024;

}  // namespace

std::string WhoisSource::NextSourceAddress() {
    const EgressSpread::Way way = m_spread.Next(EgressSpread::Ways::kSourceAddress);
    // A way with no entry becomes the empty string, meaning the machine's own address.
    return way.entry == nullptr ? std::string() : way.entry->bindAddress;
}

std::optional<std::string> WhoisSource::ServerFor(const std::string& tld) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_servers.find(tld);
        if (found != m_servers.end()) return found->second;
    }
    // The lock is already released, so a slow root query does not hold up lookups for other
    // top-level domains; two threads may ask about the same one, and the later write just sets the
    // same key again.
    const ServiceSettings& settings = m_context.settings;
    const auto reply =
        TcpQuery(settings.whoisServer, settings.whoisPort, tld + "\r\n", settings.whoisTimeout,
                 kWhoisCap, &m_context.stopping, NextSourceAddress());
    if (!reply) return std::nullopt;
    auto server = WhoisReferral(*reply);
    // Neither a failed query nor a reply without a referral is remembered, so the next lookup for
    // that top-level domain asks the root again.
    if (!server) return std::nullopt;
    std::lock_guard lock(m_mutex);
    m_servers[tld] = *server;
    return server;
}

SourceAnswer WhoisSource::Lookup(std::string_view /*kind*/, const SiteAddress& site) {
    if (site.numeric) return NoFigure(FailureReason::kNotAHost);
    const std::string domain = RegisteredDomain(site.host);
    // The top-level domain is the text after the last dot: for "example.co.uk" it is "uk". A
    // domain with no dot gives no figure.
    const std::size_t dot = domain.rfind('.');
    if (dot == std::string::npos) return {std::string(kNoFigure), {}};
    const auto server = ServerFor(domain.substr(dot + 1));
    if (!server) return {std::string(kNoFigure), {}};
    const ServiceSettings& settings = m_context.settings;
    const auto reply = TcpQuery(*server, settings.whoisPort, domain + "\r\n", settings.whoisTimeout,
                                kWhoisCap, &m_context.stopping, NextSourceAddress());
    if (!reply) return NoFigure(FailureReason::kUnreachable);
    auto date = WhoisRegistrationDate(*reply, domain);
    if (!date) return {std::string(kNoFigure), {}};
    return {std::move(*date), {}, std::nullopt, FigureOrigin{OriginKind::kWhois, *server}};
}
