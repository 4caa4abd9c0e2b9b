#pragma once

#include <string_view>

// The reason phrase of a status the server sends ("No Content" for 204); "" for one it never
// sends, which the status line still carries as an empty phrase.
std::string_view HttpStatusText(int status);
