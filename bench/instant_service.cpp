/*
 * Lets a benchmark's own executable serve as an instant lookup service. Run with --listen, a value
 * and --parent-fd N, it answers /get.php with a fixed reply from a loopback port and sends that
 * port to the parent over descriptor N. StartInstantService starts the running program that way as
 * a ChildService, and exits with 1 when the child does not come up with a host.
 */
#include "instant_service.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/net/parent_link.h"
#include "platform/program_path.h"

void ServeInstantlyIfChild(int argc, char** argv, const std::string& reply) {
    if (argc != 5 || std::string_view(argv[1]) != "--listen" ||
        std::string_view(argv[3]) != "--parent-fd") {
        return;
    }
    httplib::Server server;
    // One request per connection, as the program's service answers.
    server.set_keep_alive_max_count(1);
    server.Get("/get.php", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(reply, "text/plain; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const int link = std::atoi(argv[4]);
    if (port <= 0 || !SendLineToParent(link, std::to_string(port)) || !ServeParentLink(link)) {
        // _Exit skips destructors; a plain return would destroy the serving thread while it is
        // still joinable and terminate the process.
        std::_Exit(1);
    }
    serving.join();  // ends only with the process, when the parent is gone
    std::_Exit(0);
}

std::unique_ptr<ChildService> StartInstantService() {
    auto service = ChildService::Start(RunningProgramPath());
    if (!service || service->CurrentHost().empty()) {
        std::fprintf(stderr, "cannot start the instant service as a child\n");
        std::exit(1);
    }
    return service;
}
