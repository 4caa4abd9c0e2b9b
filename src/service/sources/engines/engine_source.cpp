#include "service/sources/engines/engine_source.h"

#include <ctime>

#include "protocol/figure_kinds.h"
#include "protocol/percent_encoding.h"
#include "service/desk/source_fetch.h"
#include "service/shared/site_address.h"
#include "service/sources/engines/engine_reply.h"
#include "service/sources/site_page/page_charset.h"

EngineSource::EngineSource(SourceContext context, std::string searchUrl)
    : m_context(context),
      m_searchUrl(std::move(searchUrl)),
      m_pacer(context.settings.engineInterval, context.settings.engineBackoff),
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
    if (!m_pacer.Begin()) return {std::string(kNoFigure), {}};
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.session = m_session.get();
    const WebPage page = FetchWebPage(url, options);
    EngineReading reading;
    if (page.outcome == WebPage::Outcome::kOk) {
        reading =
            ReadEnginePage(PageToUtf8(page.body, page.contentType), page.finalUrl, page.status);
    }
    m_pacer.End(reading.kind == EngineReading::Kind::kBlocked);
    if (reading.kind != EngineReading::Kind::kCount) return {std::string(kNoFigure), {}};
    return {std::to_string(reading.count), {}};
}
