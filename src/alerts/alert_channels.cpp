/*
 * Builds a run's alert channels from named setting values and sends one report through each
 * configured channel. AlertChannelsFrom reads every field through the caller's lookup, checks only
 * the webhook format word, and splits the recipient list. SendAlertReport then posts to the
 * webhook when its URL is set and sends mail when the mail server URL is set, giving one outcome
 * for each attempt.
 */
#include "alerts/alert_channels.h"

#include "settings/alert_setting_fields.h"

namespace {

// Splits at commas and semicolons, trims spaces and tabs, and drops blank pieces; " a@x ;; b@y"
// gives "a@x" and "b@y".
std::vector<std::string> SplitAddresses(const std::string& list) {
    std::vector<std::string> out;
    std::string current;
    // The appended comma sends the last piece through the same flush path.
    for (char c : list + ",") {
        if (c == ',' || c == ';') {
            const std::size_t first = current.find_first_not_of(" \t");
            if (first != std::string::npos) {
                // first is not npos here, so find_last_not_of also finds a character and the
                // length is at least 1.
                out.push_back(current.substr(first, current.find_last_not_of(" \t") - first + 1));
            }
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

}  // namespace

ChannelSettings AlertChannelsFrom(const std::function<std::string(const char* name)>& value) {
    ChannelSettings settings;
    AlertChannels& c = settings.channels;
    c.webhookUrl = value(setting::kAlertWebhook.name);
    const std::string format = value(setting::kAlertWebhookFormat.name);
    // An unknown word keeps the default plain format and records the error, but every later field
    // is still read.
    if (const auto named = WebhookFormatNamed(format)) {
        c.webhookFormat = *named;
    } else {
        settings.error = std::string(setting::kAlertWebhookFormat.name) +
                         " must be plain, wecom, dingtalk or feishu, not \"" + format + "\"";
    }
    c.webhookSecret = value(setting::kAlertWebhookSecret.name);
    c.mail.url = value(setting::kAlertSmtpUrl.name);
    c.mail.user = value(setting::kAlertSmtpUser.name);
    c.mail.password = value(setting::kAlertSmtpPassword.name);
    c.mailFrom = value(setting::kAlertMailFrom.name);
    c.mailTo = SplitAddresses(value(setting::kAlertMailTo.name));
    return settings;
}

std::vector<ChannelOutcome> SendAlertReport(const AlertChannels& channels,
                                            const AlertReport& report, const AlertRun& run,
                                            std::int64_t nowMs) {
    std::vector<ChannelOutcome> outcomes;
    // An empty report sends nothing and gives no outcomes.
    if (report.Empty()) return outcomes;
    if (!channels.webhookUrl.empty()) {
        // Only DingTalk with a secret gets a signed URL built with nowMs; every other case posts
        // to the URL as given.
        const std::string url =
            channels.webhookFormat == WebhookFormat::kDingtalk && !channels.webhookSecret.empty()
                ? DingtalkSignedUrl(channels.webhookUrl, channels.webhookSecret, nowMs)
                : channels.webhookUrl;
        outcomes.push_back(
            {"webhook", PostJson(url, WebhookBody(channels.webhookFormat, report, run))});
    }
    if (!channels.mail.url.empty()) {
        MailMessage message{channels.mailFrom, channels.mailTo, AlertTitle(report, run),
                            AlertText(report, run, 1024 * 1024)};
        // A webhook failure does not stop the mail, because each channel's error goes into its own
        // outcome.
        outcomes.push_back({"mail", SendMail(channels.mail, message)});
    }
    return outcomes;
}
