/*
 * Gives the per-host time floor from settings merged with the environment, counting one identity
 * when the egress list is empty.
 */
#include "app/engine_pace.h"

#include <algorithm>

#include "query/run_pace.h"

std::chrono::milliseconds EngineHostFloor(const FigureSet& ticks, const StoredSettings& stored) {
    const ServiceSettings settings = ServiceSettingsFromEnvironmentAnd(stored);
    return EngineBoundPerHost(ticks, settings.engineInterval,
                              static_cast<int>(std::max<std::size_t>(1, settings.egress.size())));
}
