#pragma once

#include <string>

struct HttpRequest;

// Who sent a request, as far as the service tells clients apart: what a client's run plan is
// kept under. The peer address for now.
std::string ClientKey(const HttpRequest& request);
