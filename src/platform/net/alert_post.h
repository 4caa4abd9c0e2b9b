#pragma once

#include <chrono>
#include <string>
#include <vector>

// Sends an alert message out: a JSON POST to a webhook, or an e-mail over SMTP. Both give the
// reason of a failure in one English line, empty when the message went out.

// POSTs `json` to an http or https `url` (no redirects); a reply status of 300 or more fails.
std::string PostJson(const std::string& url, const std::string& json,
                     std::chrono::seconds timeout = std::chrono::seconds(20));

struct MailServer {
    std::string url;  // smtp://host[:port] (STARTTLS required) or smtps://host[:port]
    std::string user;
    std::string password;
    std::string caFile;  // a CA bundle of its own, else the system's
    std::chrono::seconds timeout{30};
};

struct MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::string subject;  // UTF-8
    std::string body;     // UTF-8 lines
};

// The message as SMTP carries it: headers (the subject RFC 2047 encoded) and a base64 body.
std::string MailText(const MailMessage& message, const std::string& date);

std::string SendMail(const MailServer& server, const MailMessage& message);
