/*
 * Delivers alerts through libcurl in two ways. PostJson posts JSON to a webhook and keeps at most
 * 64 KiB of the reply. SendMail builds a MIME message with MailText and uploads it over SMTP, with
 * ReadMail feeding it from a MailSource cursor. Each returns an empty string on success and a
 * short reason otherwise.
 */
#include "platform/net/alert_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "platform/net/curl_global.h"
#include "platform/net/curl_transfer.h"

namespace {

// Caps the webhook reply that is kept; a longer reply is still no error, since PostJson accepts
// tooLarge.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Each group of up to three bytes becomes four digits: for "M" (n = 1) value is 0x4D0000, k =
    // 0 and 1 give "TQ", and k = 2 and 3 give "=" since k > n, so the result is "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kDigits[(value >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

// Header values must not carry line breaks.
std::string OneLine(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

struct MailSource {
    std::string text;
    std::size_t at = 0;
};

std::size_t ReadMail(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& source = *static_cast<MailSource*>(self);
    // libcurl asks for up to size * count bytes; returning 0 once the text is used up ends the
    // upload.
    const std::size_t n = std::min(size * count, source.text.size() - source.at);
    std::copy_n(source.text.data() + source.at, n, buffer);
    source.at += n;
    return n;
}

}  // namespace

std::string PostJson(const std::string& url, const std::string& json,
                     std::chrono::seconds timeout) {
    if (url.empty()) return "no webhook address";
    CurlTransfer transfer(kMaxReplyBytes);
    if (!transfer || !transfer.AddHeader("Content-Type: application/json; charset=utf-8")) {
        return "libcurl made no handle";
    }
    CURL* h = transfer.Handle();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    transfer.SetTimeouts(timeout, timeout);
    const CurlTransfer::Outcome outcome = transfer.Perform();
    // A reply cut off at kMaxReplyBytes still counts as reached, so the status alone decides.
    if (outcome.code != CURLE_OK && !outcome.tooLarge) {
        return std::string("webhook not reached: ") + curl_easy_strerror(outcome.code);
    }
    const long status = transfer.Status();
    // Only a 2xx status succeeds; a 404, for example, returns "webhook answered 404".
    if (status < 200 || status >= 300) return "webhook answered " + std::to_string(status);
    return {};
}

std::string MailText(const MailMessage& message, const std::string& date) {
    std::string to;
    for (const std::string& address : message.to) {
        if (!to.empty()) to += ", ";
        to += "<" + OneLine(address) + ">";
    }
    std::string body = Base64(message.body);
    std::string wrapped;
    // The base64 body is split into lines of 76 characters, each ending in CRLF, the line limit
    // MIME sets for this encoding.
    for (std::size_t i = 0; i < body.size(); i += 76) wrapped += body.substr(i, 76) + "\r\n";
    // The subject is sent as an RFC 2047 encoded word, so UTF-8 text survives in a header; the
    // date comes from the caller.
    return "Date: " + date + "\r\nFrom: <" + OneLine(message.from) + ">\r\nTo: " + to +
           "\r\nSubject: =?UTF-8?B?" + Base64(OneLine(message.subject)) +
           "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           wrapped;
}

std::string SendMail(const MailServer& server, const MailMessage& message) {
    if (server.url.rfind("smtp://", 0) != 0 && server.url.rfind("smtps://", 0) != 0) {
        return "the mail server must be an smtp:// or smtps:// address";
    }
    if (message.to.empty()) return "no mail recipient";
    EnsureCurlInitialised();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                     &curl_easy_cleanup);
    if (!handle) return "libcurl made no handle";
    CURL* h = handle.get();

    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    MailSource source{MailText(message, date)};

    curl_slist* recipients = nullptr;
    for (const std::string& address : message.to) {
        recipients = curl_slist_append(recipients, ("<" + OneLine(address) + ">").c_str());
    }
    const std::string from = "<" + OneLine(message.from) + ">";
    // Only the smtp and smtps protocols are allowed for this transfer.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, server.url.c_str());
    // Plain smtp:// must be upgraded with STARTTLS: a password never travels in the clear.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!server.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, server.caFile.c_str());
    if (!server.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadMail);
    // source must outlive curl_easy_perform, because ReadMail reads from it during the upload;
    // both live in this frame.
    curl_easy_setopt(h, CURLOPT_READDATA, &source);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // Both the connect limit and the whole-transfer limit are the server's timeout converted to
    // milliseconds: 30 s gives 30000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(server.timeout.count() * 1000));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(server.timeout.count() * 1000));
    const CURLcode code = curl_easy_perform(h);
    // The recipient list is freed after the transfer, and the handle is released by its
    // unique_ptr.
    curl_slist_free_all(recipients);
    if (code != CURLE_OK) return std::string("mail not sent: ") + curl_easy_strerror(code);
    return {};
}
