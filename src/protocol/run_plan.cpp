/*
 * Writes and reads the run-plan body. WriteRunPlan emits the magic line, the client line, the
 * ticked kinds in kFigureKinds order and a blank line, then each address without "#" encoded for a
 * request line. RunPlan::Read checks those header lines in the same order and keeps each known
 * kind once. It then decodes the address lines in place at the front of the body's buffer and
 * records where each ends, so Address slices that one string.
 */
#include "protocol/run_plan.h"

#include <algorithm>

#include "protocol/percent_encoding.h"

namespace {

constexpr std::string_view kMagic = "zarkel-plan 1";
constexpr std::size_t kMaxClient = 64;
// A header line longer than this many bytes makes the read fail.
constexpr std::size_t kMaxHeaderLine = 1024;

bool IsTokenByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The next header line from `pos` (a trailing CR dropped); nullopt without an LF near.
std::optional<std::string_view> HeaderLine(std::string_view body, std::size_t& pos) {
    // No LF after `pos`, or a line over kMaxHeaderLine bytes, gives nullopt and leaves `pos`
    // unmoved.
    const std::size_t end = body.find('\n', pos);
    if (end == std::string_view::npos || end - pos > kMaxHeaderLine) return std::nullopt;
    std::string_view line = body.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    return line;
}

}  // namespace

std::string WriteRunPlan(std::string_view client, const FigureSet& figures,
                         const std::vector<std::string>& addresses) {
    // The 64 covers the magic, the "client " and "kinds" words and the line breaks; each address
    // adds its bytes and an LF, and size / 8 leaves room for some escapes.
    std::size_t size = 64 + client.size();
    for (const std::string& address : addresses) size += address.size() + 1;
    std::string body;
    body.reserve(size + size / 8);
    body.append(kMagic).append("\nclient ").append(client).append("\nkinds");
    for (const FigureKind& figure : kFigureKinds) {
        if (figures.Has(figure.figure)) body.append(" ").append(figure.kind);
    }
    body.append("\n\n");
    for (const std::string& address : addresses) {
        // Skipped addresses shift the plan's indices, so plan entry i need not be the caller's
        // address i.
        if (address.find('#') != std::string::npos) continue;
        // kRequestLine turns CR and LF into "%0D" and "%0A", so an address cannot break the
        // one-per-line layout.
        AppendPercentEncoded(body, address, KeptBytes::kRequestLine);
        body += '\n';
    }
    return body;
}

std::optional<RunPlan> RunPlan::Read(std::string body) {
    if (body.size() > kMaxRunPlanBytes) return std::nullopt;
    std::size_t pos = 0;
    const auto magic = HeaderLine(body, pos);
    if (!magic || *magic != kMagic) return std::nullopt;

    RunPlan plan;
    const auto client = HeaderLine(body, pos);
    if (!client || !client->starts_with("client ")) return std::nullopt;
    // 7 is the length of "client ".
    const std::string_view token = client->substr(7);
    if (token.empty() || token.size() > kMaxClient ||
        !std::all_of(token.begin(), token.end(), IsTokenByte)) {
        return std::nullopt;
    }
    plan.m_client = token;

    const auto kinds = HeaderLine(body, pos);
    if (!kinds || !kinds->starts_with("kinds")) return std::nullopt;
    // 5 is the length of "kinds"; the rest is split on runs of spaces.
    std::string_view rest = kinds->substr(5);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view kind = rest.substr(0, rest.find(' '));
        rest.remove_prefix(kind.size());
        // Unknown kinds are dropped and repeats are kept once.
        if (FindFigureKind(kind) != nullptr &&
            std::find(plan.m_kinds.begin(), plan.m_kinds.end(), kind) == plan.m_kinds.end()) {
            plan.m_kinds.emplace_back(kind);
        }
    }
    // The header must end with an empty line; the addresses start after it.
    const auto blank = HeaderLine(body, pos);
    if (!blank || !blank->empty()) return std::nullopt;

    // Decoding only shrinks, so the addresses are written to the front of the same buffer.
    std::size_t out = 0;
    const std::size_t size = body.size();
    // One end per LF, plus one for a last line without an LF.
    plan.m_ends.reserve(static_cast<std::size_t>(std::count(
                            body.begin() + static_cast<std::ptrdiff_t>(pos), body.end(), '\n')) +
                        1);
    // Every line becomes an entry, an empty one included; a body ending in LF leaves pos == size,
    // so no extra empty entry follows.
    while (pos < size) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string::npos) end = size;
        std::size_t lineEnd = end;
        if (lineEnd > pos && body[lineEnd - 1] == '\r') --lineEnd;
        for (std::size_t i = pos; i < lineEnd; ++i) {
            // `out` never passes `i`, because each write consumes at least one byte, so bytes not
            // yet read are never overwritten.
            if (body[i] == '%' && i + 2 < lineEnd && HexDigitValue(body[i + 1]) >= 0 &&
                HexDigitValue(body[i + 2]) >= 0) {
                body[out++] =
                    static_cast<char>(HexDigitValue(body[i + 1]) * 16 + HexDigitValue(body[i + 2]));
                i += 2;
            } else {
                body[out++] = body[i];
            }
        }
        // The offset fits in 32 bits because the body is at most kMaxRunPlanBytes.
        plan.m_ends.push_back(static_cast<std::uint32_t>(out));
        pos = end + 1;
    }
    // Cuts off the header and the leftover encoded bytes, leaving only the decoded addresses.
    body.resize(out);
    plan.m_bytes = std::move(body);
    return plan;
}

std::string_view RunPlan::Address(std::size_t index) const {
    // Address i runs from the end of address i-1 (0 for the first) to m_ends[i]: ends {3, 3, 8}
    // give bytes 0-2, an empty address, then bytes 3-7. `index` must be below Size().
    const std::uint32_t start = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes).substr(start, m_ends[index] - start);
}
