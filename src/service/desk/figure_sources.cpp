/*
 * Builds the desk's standard routing from kind to source: each source is created once and owned by
 * the routes, and each kind maps to its source by a raw pointer.
 */
#include "service/desk/figure_sources.h"

#include "service/sources/engines/engine_source.h"
#include "service/sources/founding_date/founding_date_source.h"
#include "service/sources/ip/ip_source.h"
#include "service/sources/page_rank/page_rank_source.h"
#include "service/sources/rank/rank_source.h"
#include "service/sources/site_page/site_page_source.h"
#include "service/sources/weight/weight_source.h"

void FigureRoutes::Add(std::unique_ptr<FigureSource> source,
                       std::initializer_list<const char*> kinds) {
    // The pointer is taken before the unique_ptr moves into sources; the object itself does not
    // move, so the pointer stays valid. A kind added again maps to the later source, while the
    // earlier one stays owned.
    for (const char* kind : kinds) byKind[kind] = source.get();
    sources.push_back(std::move(source));
}

FigureRoutes StandardFigureRoutes(const SourceContext& context) {
    const ServiceSettings& settings = context.settings;
    FigureRoutes routes;
    routes.Add(std::make_unique<IpSource>(context), {"ip"});
    // One source can answer several kinds: title and daochu share one, as baidu and sl1 share
    // another.
    routes.Add(std::make_unique<SitePageSource>(context), {"title", "daochu"});
    routes.Add(std::make_unique<FoundingDateSource>(context), {"whois"});
    // The engine and weight sources are several instances of one class each, told apart by the URL
    // from the settings or the string they are built with.
    routes.Add(std::make_unique<EngineSource>(context, settings.baiduUrl), {"baidu", "sl1"});
    routes.Add(std::make_unique<EngineSource>(context, settings.sogouUrl), {"sogousl"});
    routes.Add(std::make_unique<EngineSource>(context, settings.so360Url), {"haosousl"});
    routes.Add(std::make_unique<RankSource>(context), {"alexa"});
    routes.Add(std::make_unique<PageRankSource>(context), {"pr"});
    routes.Add(std::make_unique<WeightSource>(context, "baidurank"), {"baidupr"});
    routes.Add(std::make_unique<WeightSource>(context, "sogourank"), {"sogoupr"});
    return routes;
}
