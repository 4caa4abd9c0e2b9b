#pragma once

#include "service/desk/figure_source.h"
#include "service/desk/reach_backoff.h"
#include "service/egress/egress_spread.h"

// The Open PageRank figure (0 to 10) of the registered domain, with the user's API key. An
// API that cannot be reached is left alone a while, its lookups answering -1 at once.
class PageRankSource final : public FigureSource {
  public:
    explicit PageRankSource(SourceContext context)
        : m_context(context),
          m_reach(context.settings.unreachablePause, context.settings.unreachablePauseLongest),
          m_spread(context.egress, context.settings.egressAll) {}
    SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) override;

  private:
    SourceContext m_context;
    ReachBackoff m_reach;
    EgressSpread m_spread;
};
