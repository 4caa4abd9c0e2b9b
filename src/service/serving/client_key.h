#pragma once

#include <string>

struct HttpRequest;

// Who sent a request, as far as the service tells clients apart: what a client's run plan is
// kept under. Behind a token, the token's key (one team, one client, wherever it connects
// from); else the peer address.
std::string ClientKey(const HttpRequest& request, bool byToken);
