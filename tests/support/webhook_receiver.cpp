/*
 * Receives webhook POSTs on a loopback port in a background server thread and stores their bodies
 * in arrival order for the test to read.
 */
#include "support/webhook_receiver.h"

#include <httplib.h>

#include <mutex>
#include <thread>

// Lives behind a unique_ptr, so the header needs no httplib include and the address the handler
// captures never moves.
struct WebhookReceiver::State {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> bodies;
};

WebhookReceiver::WebhookReceiver() : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.server.Post("/hook", [&state](const httplib::Request& request, httplib::Response&) {
        // The handler runs on the server's thread while the test reads Bodies, hence the shared
        // mutex.
        const std::lock_guard lock(state.mutex);
        state.bodies.push_back(request.body);
    });
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    while (!state.server.is_running()) std::this_thread::yield();
}

WebhookReceiver::~WebhookReceiver() {
    // Stopping first makes listen_after_bind return, so the join cannot block.
    m_state->server.stop();
    m_state->thread.join();
}

std::string WebhookReceiver::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_state->port) + "/hook";
}

std::vector<std::string> WebhookReceiver::Bodies() {
    const std::lock_guard lock(m_state->mutex);
    return m_state->bodies;
}
