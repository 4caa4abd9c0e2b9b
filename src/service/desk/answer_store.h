#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/figure_origin.h"

// Where the desk keeps real figures by "kind hostPort" for the cache's lifetime: its own
// memory (AnswerCache), or a store shared with other services; each with where it came from.
struct CachedAnswer {
    std::string answer;
    std::optional<FigureOrigin> origin;
};

class AnswerStore {
  public:
    virtual ~AnswerStore() = default;
    virtual std::optional<CachedAnswer> Find(const std::string& key) = 0;
    virtual void Store(const std::string& key, const std::string& answer,
                       const std::optional<FigureOrigin>& origin = std::nullopt) = 0;
    // Drops the answers whose key starts with one of the kinds and a blank.
    virtual void EraseKinds(const std::vector<std::string_view>& kinds) = 0;
};
