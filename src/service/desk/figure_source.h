#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_origin.h"
#include "service/service_settings.h"

class EgressPool;
struct SiteAddress;

// What one lookup of a source found: the figure asked for, and figures of other kinds that
// the same work gave (the title and the outbound links come from one page), which the desk
// caches as well.
struct SourceAnswer {
    std::string figure;
    std::vector<std::pair<std::string, std::string>> others;  // kind, figure
    // Why the figures here that are kNoFigure are so; none when the source cannot say.
    std::optional<FailureReason> reason = std::nullopt;
    // Where the figures here came from; none for a failure.
    std::optional<FigureOrigin> origin = std::nullopt;
};

// SourceAnswer's shorthand for a failure with its reason.
inline SourceAnswer NoFigure(std::optional<FailureReason> reason = std::nullopt) {
    return {std::string(kNoFigure), {}, reason};
}

// One figure as the desk answers it; a kNoFigure may carry its reason.
struct FigureAnswer {
    std::string text;
    std::optional<FailureReason> reason = std::nullopt;
    std::optional<FigureOrigin> origin = std::nullopt;
    bool cached = false;  // from the desk's cache, not looked up for this request
};

// One place figures come from. The desk routes each kind to one source and caches real
// figures; a source only fetches and reads. Lookup is called from many threads at once.
class FigureSource {
  public:
    virtual ~FigureSource() = default;
    virtual SourceAnswer Lookup(std::string_view kind, const SiteAddress& site) = 0;
    // Ends waits of this source's own (an engine's turn); fetches end through the shared
    // stop flag every source is built with.
    virtual void Stop() {}
    // One Lookup answers every kind routed here (in `others`): the desk treats the kinds of
    // one site as one piece of work.
    virtual bool AnswersAllKindsAtOnce() const { return false; }
    // The source sends one request at a time and paces them: work ahead of the program
    // queues for it in order instead of running side by side.
    virtual bool PacesItself() const { return false; }
    // How many of its requests may wait for their turn at once (one per egress identity);
    // 0 for a source that does not pace its requests.
    virtual std::size_t PacedWays() const { return PacesItself() ? 1 : 0; }
};

// What every source is built with: the settings, whether non-public sites are refused, the
// desk's stop flag that ends fetches under way, and the egress identities the engines spread
// their requests over (none: the machine's own address alone).
struct SourceContext {
    const ServiceSettings& settings;
    bool refusePrivateTargets;
    const std::atomic<bool>& stopping;
    EgressPool* egress = nullptr;
};
