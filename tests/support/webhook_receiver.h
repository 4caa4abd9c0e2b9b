#pragma once

#include <memory>
#include <string>
#include <vector>

// A webhook on 127.0.0.1 that keeps the body of every POST to /hook.
class WebhookReceiver final {
  public:
    WebhookReceiver();
    ~WebhookReceiver();
    WebhookReceiver(const WebhookReceiver&) = delete;
    WebhookReceiver& operator=(const WebhookReceiver&) = delete;

    std::string Url() const;
    std::vector<std::string> Bodies();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
