/*
 * Tells clients apart by the request's peer address alone.
 */
#include "service/serving/client_key.h"

#include "platform/http_server.h"

std::string ClientKey(const HttpRequest& request) {
    return request.peer;
}
