/*
 * Fetches the Open PageRank figure of a site's registered domain over HTTP, sending the configured
 * API key. Lookup first checks the configuration, the host and the reach backoff, then makes a
 * single request to the configured URL. It maps transport failures and HTTP statuses onto failure
 * reasons before ReadOpenPageRank parses the body.
 */
#include "service/sources/page_rank/page_rank_source.h"

#include "protocol/percent_encoding.h"
#include "service/desk/source_fetch.h"
#include "service/shared/site_address.h"
#include "service/sources/page_rank/page_rank_reply.h"
#include "service/sources/site_page/page_links.h"

namespace {

constexpr std::size_t kApiCap = 64 * 1024;

}  // namespace

SourceAnswer PageRankSource::Lookup(std::string_view /*kind*/, const SiteAddress& site) {
    const ServiceSettings& settings = m_context.settings;
    // Checked first, so a missing key answers not-configured even for a numeric address.
    if (settings.openPageRankKey.empty()) return {kNotConfigured, {}};
    if (site.numeric) return NoFigure(FailureReason::kNotAHost);
    // A URL that KeySafeUrl rejects is never sent the key.
    if (!KeySafeUrl(settings.openPageRankUrl)) return NoFigure();
    // While the backoff holds the API back, lookups answer at once without a request.
    if (!m_reach.MayTry()) return NoFigure(FailureReason::kUnreachable);
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.cap = kApiCap;
    options.maxRedirects = 0;  // the key travels in a header: never to another host
    options.headers = {"API-OPR: " + settings.openPageRankKey, "Accept: application/json"};
    options.egress = m_spread.Next(EgressSpread::ForKeyTo(settings.openPageRankUrl)).route;
    // The domain goes in as the first element of a domains[] query parameter; "%5B0%5D" is "[0]"
    // percent-encoded.
    const std::string url =
        settings.openPageRankUrl + "?domains%5B0%5D=" + PercentEncode(RegisteredDomain(site.host));
    const WebPage page = FetchWebPage(url, options);
    if (page.outcome == WebPage::Outcome::kUnreachable) {
        m_reach.Unreachable();
        return NoFigure(FailureReason::kUnreachable);
    }
    if (page.outcome != WebPage::Outcome::kOk) return NoFigure();
    // Any completed exchange counts as reaching the API, whatever its status, so error statuses do
    // not lengthen the backoff.
    m_reach.Reached();
    // These statuses are reported as a refused key rather than as a plain missing figure.
    if (page.status == 401 || page.status == 403 || page.status == 429) {
        return NoFigure(FailureReason::kKeyRefused);
    }
    if (page.status != 200) return NoFigure();
    const auto rank = ReadOpenPageRank(page.body);
    if (!rank) return NoFigure();
    return {std::to_string(*rank),
            {},
            std::nullopt,
            FigureOrigin{OriginKind::kProvider, UrlHost(settings.openPageRankUrl)}};
}
