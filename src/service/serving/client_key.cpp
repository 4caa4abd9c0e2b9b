#include "service/serving/client_key.h"

#include "platform/http_server.h"
#include "settings/access_token.h"

std::string ClientKey(const HttpRequest& request, bool byToken) {
    return byToken ? TokenKey(request.head.bearer) : request.peer;
}
