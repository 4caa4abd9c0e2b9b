/*
 * Turns the body of a site-weight API reply into an AizhanReply: rate-limited, refused, broken, or
 * per-domain weights together with the domains the provider could not rate. ReadAizhanReply checks
 * the envelope in order (code, then status, then data) and only then reads the success and failed
 * arrays. WholeNumber and DomainOf accept numbers sent as strings or floats, and domains sent bare
 * or inside objects. An entry that does not fit is skipped on its own without spoiling the rest of
 * the reply.
 */
#include "service/sources/weight/weight_reply.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "common/utf8.h"

namespace {

// Replies over one mebibyte are not parsed and stay kBroken.
constexpr std::size_t kMaxReply = 1024 * 1024;
// This is the longest domain name DNS allows.
constexpr std::size_t kMaxDomain = 253;

// A whole number from a JSON number or a numeric string; nullopt otherwise.
std::optional<long> WholeNumber(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<long>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float counts only when it is whole and within ±1e9: 3.0 gives 3, while 3.5 and 1e12
        // give nullopt. The bound keeps the cast to long in range.
        if (d >= -1e9 && d <= 1e9 && d == static_cast<double>(static_cast<long>(d))) {
            return static_cast<long>(d);
        }
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Only strings of one to nine digits with no sign are accepted: "42" gives 42, while "-1" and
    // "4.0" give nullopt. Nine digits stay below 1e9.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::string> DomainOf(const nlohmann::json& value) {
    // An entry is either a bare string or an object with a "domain" member.
    const nlohmann::json* name = &value;
    if (value.is_object()) {
        const auto found = value.find("domain");
        if (found == value.end()) return std::nullopt;
        name = &*found;
    }
    if (!name->is_string()) return std::nullopt;
    // The domain is lowered and stripped of trailing dots, so "A.com." becomes "a.com".
    std::string domain = AsciiLower(name->get_ref<const std::string&>());
    while (!domain.empty() && domain.back() == '.') domain.pop_back();
    if (domain.empty() || domain.size() > kMaxDomain) return std::nullopt;
    return domain;
}

}  // namespace

AizhanReply ReadAizhanReply(std::string_view json) {
    AizhanReply reply;
    if (json.size() > kMaxReply) return reply;
    // With exceptions off, nlohmann::json returns a discarded value for malformed text. That value
    // is not an object, so bad JSON reads as kBroken.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (!root.is_object()) return reply;
    const auto code = root.find("code");
    const auto number = code == root.end() ? std::nullopt : WholeNumber(*code);
    // A missing or non-numeric code leaves the reply kBroken.
    if (!number) return reply;
    if (*number == kAizhanRateLimited) {
        reply.kind = AizhanReply::Kind::kRateLimited;
        return reply;
    }
    // From here on any mismatch is a refusal: a code other than success, or a status that is
    // present and is not "success".
    reply.kind = AizhanReply::Kind::kRefused;
    const auto status = root.find("status");
    if (*number != kAizhanSuccess || (status != root.end() && *status != "success")) return reply;
    const auto data = root.find("data");
    // A successful envelope whose data is missing or not an object counts as broken, not refused.
    if (data == root.end() || !data->is_object()) {
        reply.kind = AizhanReply::Kind::kBroken;
        return reply;
    }
    reply.kind = AizhanReply::Kind::kFigures;
    if (const auto success = data->find("success"); success != data->end() && success->is_array()) {
        for (const auto& entry : *success) {
            if (!entry.is_object()) continue;
            const auto domain = DomainOf(entry);
            // "pc_br" is preferred, and "br" is used only when "pc_br" is absent.
            auto weight = entry.find("pc_br");
            if (weight == entry.end()) weight = entry.find("br");
            if (!domain || weight == entry.end()) continue;
            const auto value = WholeNumber(*weight);
            // Weights outside 0..10 are dropped. emplace keeps the first weight when a domain
            // appears twice.
            if (value && *value >= 0 && *value <= 10) {
                reply.weights.emplace(*domain, static_cast<int>(*value));
            }
        }
    }
    if (const auto failed = data->find("failed"); failed != data->end() && failed->is_array()) {
        for (const auto& entry : *failed) {
            // Failed entries may be strings or objects, the same as successful ones.
            if (auto domain = DomainOf(entry)) reply.failed.insert(std::move(*domain));
        }
    }
    return reply;
}
