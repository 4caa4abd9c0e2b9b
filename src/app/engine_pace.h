#pragma once

#include <chrono>

#include "protocol/figure_set.h"
#include "service/service_settings.h"

// The least time one host of a run with `ticks` can take at the engines' pace, from the
// settings (the environment over `stored`): the engine interval, spread over the identities of
// the egress list (the machine's own address when it names none).
std::chrono::milliseconds EngineHostFloor(const FigureSet& ticks, const StoredSettings& stored);
