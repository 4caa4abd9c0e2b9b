#pragma once

// Requests from outside to stop the program: SIGINT and SIGTERM on Linux; Ctrl-C, Ctrl-Break
// and the console window's close on Windows. Made before any thread starts, it takes them
// all: from then on they only end a Wait(), never the program by themselves.
class StopRequests final {
  public:
    StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Returns when the next request arrives; false when none can be waited for.
    bool Wait();
};

// Lets the process hold as many open files and sockets as the system allows it.
void RaiseOpenFileLimit();
