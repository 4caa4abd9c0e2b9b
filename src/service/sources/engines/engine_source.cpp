#include "service/sources/engines/engine_source.h"

#include <ctime>

#include "protocol/figure_kinds.h"
#include "protocol/percent_encoding.h"
#include "service/desk/source_fetch.h"
#include "service/shared/site_address.h"
#include "service/sources/engines/engine_reply.h"
#include "service/sources/site_page/page_charset.h"
#include "service/sources/site_page/page_links.h"

EngineSource::EngineSource(SourceContext context, std::string searchUrl)
    : m_context(context),
      m_searchUrl(std::move(searchUrl)),
      m_pacer(context.settings.engineInterval, context.settings.engineBackoff),
      m_reach(context.settings.unreachablePause, context.settings.unreachablePauseLongest),
      m_session(std::make_unique<WebSession>()) {}

EngineSource::~EngineSource() = default;

void EngineSource::Stop() {
    m_pacer.Stop();
}

SourceAnswer EngineSource::Lookup(std::string_view kind, const SiteAddress& site) {
    std::string url = m_searchUrl + PercentEncode(site.host);
    if (kind == KindWord(Figure::kBaiduDayIndex)) {
        const long now = static_cast<long>(std::time(nullptr));
        url += "&gpc=" + PercentEncode("stf=" + std::to_string(now - 86400) + "," +
                                       std::to_string(now) + "|stftype=1");
    }
    // Checked before the turn as well as in it: while the engine is left alone its
    // lookups neither wait for a turn nor send.
    if (!m_reach.MayTry()) return NoFigure(FailureReason::kUnreachable);
    if (!m_pacer.Begin()) {
        if (m_pacer.InBackoff()) return NoFigure(FailureReason::kBlocked);
        return NoFigure();
    }
    if (!m_reach.MayTry()) {
        m_pacer.Release();
        return NoFigure(FailureReason::kUnreachable);
    }
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.session = m_session.get();
    const WebPage page = FetchWebPage(url, options);
    EngineReading reading;
    if (page.outcome == WebPage::Outcome::kOk) {
        m_reach.Reached();
        reading =
            ReadEnginePage(PageToUtf8(page.body, page.contentType), page.finalUrl, page.status);
    } else if (page.outcome == WebPage::Outcome::kUnreachable) {
        m_reach.Unreachable();
    }
    const bool blocked = reading.kind == EngineReading::Kind::kBlocked;
    m_pacer.End(blocked);
    if (page.outcome == WebPage::Outcome::kUnreachable) {
        return NoFigure(FailureReason::kUnreachable);
    }
    if (blocked) return NoFigure(FailureReason::kBlocked);
    if (reading.kind != EngineReading::Kind::kCount) return NoFigure();
    // An engine's own page calls its count an estimate.
    return {std::to_string(reading.count),
            {},
            std::nullopt,
            FigureOrigin{OriginKind::kEnginePage, UrlHost(m_searchUrl), true}};
}
