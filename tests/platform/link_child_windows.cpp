// The child the Windows child-process test starts: writes ZARKEL_TEST_STDERR to its standard
// error, says the value of ZARKEL_TEST_VALUE on its link, then answers the parent's checks
// until the link ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/parent_link.h"

int main(int argc, char* argv[]) {
    if (argc != 3 || std::string(argv[1]) != "--parent-fd") return 2;
    const int link = std::atoi(argv[2]);
    if (const char* complaint = std::getenv("ZARKEL_TEST_STDERR")) {
        std::fputs(complaint, stderr);
        std::fflush(stderr);  // a file behind it is buffered, and the parent ends this child
    }
    const char* value = std::getenv("ZARKEL_TEST_VALUE");
    if (!SendLineToParent(link, value ? value : "(unset)") || !ServeParentLink(link)) return 1;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
