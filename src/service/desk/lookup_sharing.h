#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "service/desk/answer_store.h"
#include "service/desk/figure_source.h"
#include "service/desk/pace_book.h"
#include "service/desk/shared_work_ahead.h"

// Lookups shared with other services: of those asked for the same work at once, one does
// it and the others take its answers instead of asking the source again.
class LookupSharing {
  public:
    virtual ~LookupSharing() = default;
    // The answer for `kind` of the work named `workKey` (a site and the kinds one lookup
    // gives): `work` run here, or the answers another service's run left. Ends early, with
    // kNoFigure, once `stopping` is set.
    virtual SourceAnswer Share(const std::string& workKey, const std::string& kind,
                               const std::function<SourceAnswer()>& work,
                               const std::atomic<bool>& stopping) = 0;
};

// What a desk shares with other services; null members: kept in the desk's own memory.
struct DeskSharing {
    AnswerStore* answers = nullptr;
    LookupSharing* lookups = nullptr;
    PaceBook* paces = nullptr;
    SharedWorkAhead* ahead = nullptr;
};
