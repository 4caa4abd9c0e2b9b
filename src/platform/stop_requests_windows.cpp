#include <windows.h>

#include <climits>

#include "platform/stop_requests.h"

namespace {

// Counts the requests not yet waited for; the console's handler runs on a thread of its own.
HANDLE Requests() {
    static const HANDLE requests = ::CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    return requests;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    ::ReleaseSemaphore(Requests(), 1, nullptr);
    // Windows ends the process as soon as the handler returns from a close (and a few seconds
    // later at the latest): held here, the program has those seconds to stop in order.
    if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

StopRequests::StopRequests() {
    if (Requests() != nullptr) ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequests::Wait() {
    return Requests() != nullptr && ::WaitForSingleObject(Requests(), INFINITE) == WAIT_OBJECT_0;
}

// Sockets have no per-process limit to raise on Windows.
void RaiseOpenFileLimit() {}
