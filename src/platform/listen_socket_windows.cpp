#include "platform/listen_socket.h"

// No option: Windows already refuses a port another socket listens on and binds one whose
// old connections are in TIME_WAIT; its SO_REUSEADDR would let a socket take over a port in
// use.
void SetListenSocketOptions(SocketHandle) {}
