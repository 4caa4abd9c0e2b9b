#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alerts/alert_message.h"
#include "platform/net/alert_post.h"

// Where a run's alerts go: a webhook, e-mail, or neither.
struct AlertChannels {
    std::string webhookUrl;
    WebhookFormat webhookFormat = WebhookFormat::kPlain;
    std::string webhookSecret;  // DingTalk's signing secret
    MailServer mail;
    std::string mailFrom;
    std::vector<std::string> mailTo;
};

// The channels from the settings' values by variable name (the environment's before the
// stored ones, as the caller's `value` decides). A wrong format word is the one error.
struct ChannelSettings {
    AlertChannels channels;
    std::string error;
};
ChannelSettings AlertChannelsFrom(const std::function<std::string(const char* name)>& value);

struct ChannelOutcome {
    std::string channel;  // "webhook" or "mail"
    std::string error;    // empty when sent
};

// One message per channel for the whole run; nothing when the report is empty.
std::vector<ChannelOutcome> SendAlertReport(const AlertChannels& channels,
                                            const AlertReport& report, const AlertRun& run,
                                            std::int64_t nowMs);
