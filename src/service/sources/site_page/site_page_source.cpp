/*
 * Fetches a site's home page once and derives both page figures from it. One figure is the first
 * title, or kNoFigure when it is missing or empty; the other is the count of off-site link
 * targets. The requested kind becomes the main answer and the other figure comes along as an extra
 * pair, so a single fetch serves both lookups.
 */
#include "service/sources/site_page/site_page_source.h"

#include "protocol/figure_kinds.h"
#include "service/desk/source_fetch.h"
#include "service/egress/egress_spread.h"
#include "service/shared/site_address.h"
#include "service/sources/site_page/page_charset.h"
#include "service/sources/site_page/page_links.h"
#include "service/sources/site_page/page_text.h"

SourceAnswer SitePageSource::Lookup(std::string_view kind, const SiteAddress& site) {
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.publicTargetsOnly = m_context.refusePrivateTargets;
    // Such a fetch ignores proxies: it goes out through a way that sends it itself.
    options.egress = m_spread
                         .Next(m_context.refusePrivateTargets ? EgressSpread::Ways::kNoProxy
                                                              : EgressSpread::Ways::kAny)
                         .route;
    // The page is always requested over plain http at the root of the site's host and port.
    const WebPage page = FetchWebPage("http://" + site.hostPort + "/", options);
    // Only an unreachable host is reported as unreachable. Any other failed fetch, or an HTTP
    // status of 400 or above, gives a bare NoFigure.
    if (page.outcome == WebPage::Outcome::kUnreachable) {
        return NoFigure(FailureReason::kUnreachable);
    }
    if (page.outcome != WebPage::Outcome::kOk || page.status >= 400) return NoFigure();
    // The body is converted to UTF-8 before any HTML is read.
    const std::string html = PageToUtf8(page.body, page.contentType);

    const auto title = FirstTitle(html);
    std::string titleFigure = title && !title->empty() ? *title : std::string(kNoFigure);
    // Both the requested host and the host of the final URL count as the site's own. Links back to
    // the host a redirect landed on are then not counted as outbound.
    std::string linksFigure =
        std::to_string(CountOutboundLinks(html, {site.host, UrlHost(page.finalUrl)}));
    // A run usually asks for both: the other one is ready when it does.
    const std::string_view titleKind = KindWord(Figure::kSiteTitle);
    const std::string_view linksKind = KindWord(Figure::kOutLinks);
    const FigureOrigin origin{OriginKind::kSitePage, {}};
    // A kind other than the title word falls through to the links answer.
    if (kind == titleKind) {
        return {std::move(titleFigure),
                {{std::string(linksKind), std::move(linksFigure)}},
                std::nullopt,
                origin};
    }
    return {std::move(linksFigure),
            {{std::string(titleKind), std::move(titleFigure)}},
            std::nullopt,
            origin};
}
