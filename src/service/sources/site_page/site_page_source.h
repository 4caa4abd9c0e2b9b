#pragma once

#include "service/desk/figure_source.h"
#include "service/egress/egress_spread.h"

// The site's home page, read once for two figures: its title ("title") and the number of
// distinct off-site link targets ("daochu").
class SitePageSource final : public FigureSource {
  public:
    explicit SitePageSource(SourceContext context)
        : m_context(context), m_spread(context.egress, context.settings.egressAll) {}
    SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) override;
    bool AnswersAllKindsAtOnce() const override { return true; }

  private:
    SourceContext m_context;
    EgressSpread m_spread;
};
