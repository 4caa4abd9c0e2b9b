#pragma once

#include <string>
#include <string_view>

#include "service/serving/service_metrics.h"

// Text with &, <, >, " and ' as HTML character references.
std::string EscapeHtml(std::string_view text);

// The service's /status page: plain HTML without script or outside resources, every text
// escaped. `listen` is the address the service listens on, shown as this replica's name.
std::string StatusPage(const ServiceMetrics& metrics, const ServiceMetrics::Levels& levels,
                       std::string_view listen);
