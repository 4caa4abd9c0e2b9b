#pragma once

#include <memory>
#include <string>

#include "service/desk/figure_source.h"
#include "service/desk/reach_backoff.h"
#include "service/desk/request_pacer.h"

class WebSession;

// One search engine's count of a site's indexed pages, read from its "site:" result page.
// The engine is asked politely: one request at a time, paced, left alone after a
// verification page, and while it cannot be reached. Baidu's source also answers the last day's
// count ("sl1").
class EngineSource final : public FigureSource {
  public:
    // searchUrl: the engine's result page; the percent-encoded host is appended.
    EngineSource(SourceContext context, std::string searchUrl);
    ~EngineSource() override;
    SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) override;
    void Stop() override;
    bool PacesItself() const override { return true; }

  private:
    SourceContext m_context;
    std::string m_searchUrl;
    RequestPacer m_pacer;
    ReachBackoff m_reach;
    std::unique_ptr<WebSession> m_session;  // cookies; one request at a time, as paced
};
