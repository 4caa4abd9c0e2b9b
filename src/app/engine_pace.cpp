#include "app/engine_pace.h"

#include <algorithm>
#include <cstdlib>

#include "query/run_pace.h"
#include "settings/egress_list.h"
#include "settings/egress_setting.h"

std::chrono::milliseconds EngineHostFloor(const FigureSet& ticks, const StoredSettings& stored) {
    const std::size_t identities =
        ParseEgressList(EgressListText([&stored](const char* name) -> const char* {
            if (const char* set = std::getenv(name); set != nullptr && *set != '\0') return set;
            const auto found = stored.find(std::string_view(name));
            return found == stored.end() ? nullptr : found->second.c_str();
        })).entries.size();
    return EngineBoundPerHost(ticks, ServiceSettingsFromEnvironmentAnd(stored).engineInterval,
                              static_cast<int>(std::max<std::size_t>(1, identities)));
}
