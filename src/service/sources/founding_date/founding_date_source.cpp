/*
 * Answers the founding date from RDAP, and falls back to WHOIS when RDAP gives neither a date nor
 * a not-registered answer.
 */
#include "service/sources/founding_date/founding_date_source.h"

#include "service/shared/site_address.h"

SourceAnswer FoundingDateSource::Lookup(std::string_view kind, const SiteAddress& site) {
    if (site.numeric) return NoFigure(FailureReason::kNotAHost);
    const std::string domain = RegisteredDomain(site.host);
    // A registered domain with no dot, such as a bare top-level name, gets the no-figure text
    // without anything being asked.
    if (domain.find('.') == std::string::npos) return {std::string(kNoFigure), {}};
    const RdapAnswer rdap = m_rdap.Lookup(domain);
    if (rdap.kind == RdapAnswer::Kind::kDate) {
        return {rdap.date, {}, std::nullopt, FigureOrigin{OriginKind::kRdap, rdap.server}};
    }
    if (rdap.kind == RdapAnswer::Kind::kNotRegistered) return {std::string(kNoFigure), {}};
    return m_whois.Lookup(kind, site);
}
