#pragma once

#include <string>

// One lookup as the program makes it: a new connection to 127.0.0.1:port, HTTP/1.0, the whole
// reply; returns the body, "" when none came.
std::string LoopbackGet(int port, const std::string& target);
