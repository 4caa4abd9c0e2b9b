#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the shared state lives: "redis://[[user]:password@]host[:port][/db]" (host may be
// "[v6]"; the port defaults to 6379, the database to 0) or
// "unix://[[user]:password@]/path/to/socket[?db=N]". User and password are percent-decoded.
struct RedisAddress {
    std::string host;  // empty for a unix socket
    int port = 6379;
    std::string socketPath;  // empty for TCP
    int database = 0;
    std::string user;
    std::string password;

    // The address without its password, for messages and logs.
    std::string Printable() const;
};

// nullopt for anything but the two forms above, with every part bounded.
std::optional<RedisAddress> ParseRedisAddress(std::string_view text);
