/*
 * Sets SO_REUSEADDR on a listening socket; a failure is ignored.
 */
#include "platform/listen_socket.h"

void SetListenSocketOptions(SocketHandle socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}
