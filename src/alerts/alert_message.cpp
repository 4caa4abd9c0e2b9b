/*
 * Turns an AlertReport and its AlertRun into webhook messages. WebhookBody picks the shape by
 * format: plain gets a JSON object with the run's UTC times, its alerts and its source failures,
 * while the three bot formats wrap AlertText, cut to each bot's byte limit. Stored texts are
 * GB18030, so every piece passes through Gb18030ToUtf8 before it reaches the text or the JSON.
 * DingtalkSignedUrl is separate from the body and adds the robot's timestamp and signature to its
 * address.
 */
#include "alerts/alert_message.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/encoding.h"
#include "platform/hmac_sha256.h"
#include "protocol/percent_encoding.h"
#include "results/figure_columns.h"

namespace {

// The bots' limits on a text message's content, in bytes, with room to spare.
constexpr std::size_t kWecomBytes = 2000;
constexpr std::size_t kDingtalkBytes = 18000;
constexpr std::size_t kFeishuBytes = 18000;
// A plain webhook lists every alert, up to this many.
constexpr std::size_t kPlainAlerts = 100000;

// Local time to the minute, for the message title; an empty string when the seconds cannot be
// converted.
std::string LocalTime(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char buffer[48];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

// UTC with seconds and a trailing Z, for the plain webhook's run times; empty when conversion
// fails.
std::string IsoTime(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    char buffer[48];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::string Caption(Figure figure) {
    return Gb18030ToUtf8(FigureColumnOf(figure).caption);
}

// An empty value becomes a fixed placeholder, so a value that vanished still shows on the line.
std::string Shown(const Text& value) {
    return value.empty() ? Gb18030ToUtf8("（空）") : Gb18030ToUtf8(value);
}

std::string AlertLine(const Alert& alert) {
    return Gb18030ToUtf8(alert.host) + "  " + Caption(alert.figure) + "  " + Shown(alert.before) +
           " -> " + Shown(alert.after) + Gb18030ToUtf8("（") + Gb18030ToUtf8(alert.rule) +
           Gb18030ToUtf8("）");
}

std::string FailureLine(const SourceFailure& failure) {
    return Caption(failure.figure) + Gb18030ToUtf8("：") + std::to_string(failure.total) +
           Gb18030ToUtf8(" 个网址中 ") + std::to_string(failure.failed) +
           Gb18030ToUtf8(" 个没有取到数值，来源可能出错，这些网址不作提醒");
}

// Standard padded Base64: each group of three bytes becomes four letters, missing bytes read as
// zero and their letters become '='. For "Ma" the group is 0x4D6100, giving 19, 22, 4 and so
// "TWE", and with no third byte the last letter is '=', for "TWE=".
std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto at = [&](std::size_t k) {
            return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
        };
        const unsigned group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

}  // namespace

// The match is exact and case-sensitive.
std::optional<WebhookFormat> WebhookFormatNamed(std::string_view word) {
    if (word.empty() || word == "plain") return WebhookFormat::kPlain;
    if (word == "wecom") return WebhookFormat::kWecom;
    if (word == "dingtalk") return WebhookFormat::kDingtalk;
    if (word == "feishu") return WebhookFormat::kFeishu;
    return std::nullopt;
}

std::string AlertTitle(const AlertReport& report, const AlertRun& run) {
    return "Zarkel: " + std::to_string(report.alerts.size()) + Gb18030ToUtf8(" 条提醒（") +
           LocalTime(run.started) + Gb18030ToUtf8(" 的查询，") +
           Gb18030ToUtf8(run.stopped ? "已停止" : "已完成") + Gb18030ToUtf8("，") +
           std::to_string(run.hosts) + Gb18030ToUtf8(" 个网址）");
}

std::string AlertText(const AlertReport& report, const AlertRun& run, std::size_t maxBytes) {
    std::string text = AlertTitle(report, run);
    // Room for the last line that counts what did not fit.
    const std::size_t room = maxBytes > 80 ? maxBytes - 80 : 0;
    std::size_t left = report.failures.size() + report.alerts.size();
    const auto add = [&](const std::string& line) {
        // A line goes in only whole, and the first one that does not fit stops every later one
        // (fits stays false), so listed lines keep their order and `left` counts all that were
        // dropped. With maxBytes of 80 or less, room is 0 and every line is left out; the title
        // itself is never measured.
        if (text.size() + 1 + line.size() > room) return false;
        text += '\n';
        text += line;
        --left;
        return true;
    };
    bool fits = true;
    for (const SourceFailure& failure : report.failures) {
        if (fits) fits = add(FailureLine(failure));
    }
    for (const Alert& alert : report.alerts) {
        if (fits) fits = add(AlertLine(alert));
    }
    // The count line goes after the cut and may use the 80 bytes kept back.
    if (left > 0) {
        text += '\n' + Gb18030ToUtf8("……另有 ") + std::to_string(left) + Gb18030ToUtf8(" 条未列出");
    }
    return text;
}

std::string WebhookBody(WebhookFormat format, const AlertReport& report, const AlertRun& run) {
    using nlohmann::json;
    const auto textMessage = [&](std::size_t limit) { return AlertText(report, run, limit); };
    json body;
    switch (format) {
        case WebhookFormat::kPlain: {
            json alerts = json::array();
            // Only the plain format lists alerts as objects, capped at kPlainAlerts entries;
            // failures are all listed.
            for (std::size_t i = 0; i < report.alerts.size() && i < kPlainAlerts; ++i) {
                const Alert& alert = report.alerts[i];
                alerts.push_back({{"host", Gb18030ToUtf8(alert.host)},
                                  {"figure", std::string(KindWord(alert.figure))},
                                  {"before", Gb18030ToUtf8(alert.before)},
                                  {"after", Gb18030ToUtf8(alert.after)},
                                  {"rule", Gb18030ToUtf8(alert.rule)}});
            }
            json failures = json::array();
            for (const SourceFailure& failure : report.failures) {
                failures.push_back({{"figure", std::string(KindWord(failure.figure))},
                                    {"failed", failure.failed},
                                    {"total", failure.total}});
            }
            body = {{"run",
                     {{"started", IsoTime(run.started)},
                      {"ended", IsoTime(run.ended)},
                      {"outcome", run.stopped ? "stopped" : "completed"},
                      {"hosts", run.hosts}}},
                    {"alerts", std::move(alerts)},
                    {"source_failures", std::move(failures)}};
            break;
        }
        case WebhookFormat::kWecom:
            body = {{"msgtype", "text"}, {"text", {{"content", textMessage(kWecomBytes)}}}};
            break;
        case WebhookFormat::kDingtalk:
            body = {{"msgtype", "text"}, {"text", {{"content", textMessage(kDingtalkBytes)}}}};
            break;
        case WebhookFormat::kFeishu:
            body = {{"msg_type", "text"}, {"content", {{"text", textMessage(kFeishuBytes)}}}};
            break;
    }
    // Compact JSON with non-ASCII kept as UTF-8; the replace handler turns bytes that are not
    // valid UTF-8 into U+FFFD instead of throwing.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string DingtalkSignedUrl(std::string_view url, std::string_view secret,
                              std::int64_t timestampMs) {
    const std::string stamp = std::to_string(timestampMs);
    const std::string signed_ = stamp + "\n" + std::string(secret);
    std::string out(url);
    // A URL that already has a query gets '&', otherwise '?', before the two parameters.
    out += url.find('?') == std::string_view::npos ? '?' : '&';
    // The signed string is the millisecond stamp, a newline and the secret; the Base64 signature
    // is percent-encoded because it can hold '+', '/' and '='.
    out += "timestamp=" + stamp + "&sign=" + PercentEncode(Base64(HmacSha256(secret, signed_)));
    return out;
}
