#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/desk/figure_source.h"
#include "service/desk/reach_backoff.h"

class EgressPool;
class MemoryPaceBook;
class WebSession;

// One search engine's count of a site's indexed pages, read from its "site:" result page.
// The engine is asked politely through each egress identity: one request at a time, paced
// per identity, an identity left alone after a verification page, and while it cannot
// reach the engine. A lookup goes out through the identity whose turn comes first and, when
// that one is blocked or fails, through the next; it answers -1 at once when every one is
// left alone. Baidu's source also answers the last day's count ("sl1").
class EngineSource final : public FigureSource {
  public:
    // searchUrl: the engine's result page; the percent-encoded host is appended.
    EngineSource(SourceContext context, std::string searchUrl);
    ~EngineSource() override;
    SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) override;
    void Stop() override;
    // With one identity work ahead queues in plan order; with several it runs side by side,
    // each lookup taking the first free identity.
    bool PacesItself() const override;
    std::size_t PacedWays() const override;

  private:
    using Clock = std::chrono::steady_clock;
    struct Way;  // one identity's turn, reach and cookies at this engine
    // Waits `wait`; false when the source was stopped meanwhile.
    bool Sleep(std::chrono::milliseconds wait);
    SourceAnswer Answer(const std::string& url, bool& tryAnother, std::size_t identity);

    SourceContext m_context;
    std::string m_searchUrl;
    std::unique_ptr<MemoryPaceBook> m_ownBook;  // without the desk's pool: `direct` alone
    std::unique_ptr<EgressPool> m_ownPool;
    EgressPool& m_pool;
    std::vector<std::unique_ptr<Way>> m_ways;
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    bool m_stopped = false;
};
