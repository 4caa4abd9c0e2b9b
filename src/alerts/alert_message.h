#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "alerts/alert_evaluation.h"

// The run a message is about. Times are seconds since the epoch.
struct AlertRun {
    std::int64_t started = 0;
    std::int64_t ended = 0;
    bool stopped = false;
    int hosts = 0;
};

enum class WebhookFormat { kPlain, kWecom, kDingtalk, kFeishu };

// "plain", "wecom", "dingtalk", "feishu"; an empty word is plain; nullopt for any other.
std::optional<WebhookFormat> WebhookFormatNamed(std::string_view word);

// The message's first line, UTF-8: how many alerts, and the run.
std::string AlertTitle(const AlertReport& report, const AlertRun& run);

// The whole message as UTF-8 lines: the title, each source failure, each alert. Cut at a line
// end to at most `maxBytes`, with a last line saying how many alerts were left out.
std::string AlertText(const AlertReport& report, const AlertRun& run, std::size_t maxBytes);

// The JSON a webhook of that format receives: plain has the run and an `alerts` array of
// host, figure, before, after, rule (UTF-8, figure as its kind word); the bots' formats carry
// AlertText within their size limits.
std::string WebhookBody(WebhookFormat format, const AlertReport& report, const AlertRun& run);

// A DingTalk robot's address with its signature: `timestamp` (milliseconds) and `sign`, the
// Base64 HMAC-SHA256 of "timestamp\nsecret" keyed with the secret, percent-encoded.
std::string DingtalkSignedUrl(std::string_view url, std::string_view secret,
                              std::int64_t timestampMs);
