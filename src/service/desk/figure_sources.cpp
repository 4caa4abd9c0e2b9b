#include "service/desk/figure_sources.h"

#include "service/sources/engines/engine_source.h"
#include "service/sources/founding_date/founding_date_source.h"
#include "service/sources/ip/ip_source.h"
#include "service/sources/page_rank/page_rank_source.h"
#include "service/sources/rank/rank_source.h"
#include "service/sources/site_page/site_page_source.h"
#include "service/sources/weight/weight_source.h"

void FigureRoutes::Add(std::unique_ptr<FigureSource> source,
                       std::initializer_list<Figure> figures) {
    for (const Figure figure : figures) byKind[std::string(KindWord(figure))] = source.get();
    sources.push_back(std::move(source));
}

FigureRoutes StandardFigureRoutes(const SourceContext& context) {
    const ServiceSettings& settings = context.settings;
    FigureRoutes routes;
    routes.Add(std::make_unique<IpSource>(context), {Figure::kSiteIp});
    routes.Add(std::make_unique<SitePageSource>(context), {Figure::kSiteTitle, Figure::kOutLinks});
    routes.Add(std::make_unique<FoundingDateSource>(context), {Figure::kFounded});
    routes.Add(std::make_unique<EngineSource>(context, settings.baiduUrl),
               {Figure::kBaiduIndex, Figure::kBaiduDayIndex});
    routes.Add(std::make_unique<EngineSource>(context, settings.sogouUrl), {Figure::kSogouIndex});
    routes.Add(std::make_unique<EngineSource>(context, settings.so360Url), {Figure::kIndex360});
    routes.Add(std::make_unique<RankSource>(context), {Figure::kAlexa});
    routes.Add(std::make_unique<PageRankSource>(context), {Figure::kPageRank});
    routes.Add(std::make_unique<WeightSource>(context, "baidurank"), {Figure::kBaiduWeight});
    routes.Add(std::make_unique<WeightSource>(context, "sogourank"), {Figure::kSogouWeight});
    return routes;
}
