#pragma once

#include "platform/net/web_fetch.h"
#include "service/desk/figure_source.h"

// Fetch options of the sources that read web pages and APIs: the settings' time-outs, a
// browser's user agent, the desk's stop flag.
WebFetchOptions SourceFetchOptions(const SourceContext& context);
