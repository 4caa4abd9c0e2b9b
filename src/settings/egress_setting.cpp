/*
 * Moves proxy passwords out of an egress list text and back: SplitEgressPasswords leaves each
 * entry without its password and collects the full entries apart, JoinEgressPasswords restores
 * them by matching each bare entry, and HideEgressPasswords masks them for showing. All three go
 * through RewriteEntries, which replaces only the entries and copies separators, blanks and
 * comments as they stand, with PasswordOf finding a password's bounds. WithEgressPasswordsJoined
 * applies the join to stored values, and EgressListText gets the list from a variable or a file.
 */
#include "settings/egress_setting.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "settings/setting_fields.h"

namespace {

// Where an entry's password lies: the user name ends at `colon`, the password runs to `at`.
struct Credentials {
    std::size_t colon;
    std::size_t at;
};

// The credentials of a proxy URL entry with a password; nullopt for any other entry.
std::optional<Credentials> PasswordOf(std::string_view entry) {
    const std::size_t scheme = entry.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t start = scheme + 3;
    // '#' needs no check here: RewriteEntries ends each entry at a '#' already.
    const std::size_t end = std::min(entry.find_first_of("/?", start), entry.size());
    const std::string_view authority = entry.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Credentials{start + colon, start + at};
}

// The entry without its password ("user:secret@host" becomes "user@host").
std::string WithoutPassword(std::string_view entry) {
    const std::optional<Credentials> credentials = PasswordOf(entry);
    if (!credentials) return std::string(entry);
    return std::string(entry.substr(0, credentials->colon)).append(entry.substr(credentials->at));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Calls `rewrite` for each entry (separated by newlines or commas, blanks around it trimmed,
// comments from '#' to the line's end skipped) and puts what it returns in the entry's place.
std::string RewriteEntries(std::string_view text,
                           const std::function<std::string(std::string_view)>& rewrite) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '\n' || c == ',' || IsBlank(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t end = std::min(text.find_first_of("\n,#", i), text.size());
        std::size_t last = end;
        while (last > i && IsBlank(text[last - 1])) --last;
        out.append(rewrite(text.substr(i, last - i)));
        out.append(text.substr(last, end - last));
        i = end;
    }
    return out;
}

// The entries of `text` that carry a password, by their form without it.
std::map<std::string, std::string, std::less<>> EntriesWithPasswords(std::string_view text) {
    std::map<std::string, std::string, std::less<>> entries;
    RewriteEntries(text, [&entries](std::string_view entry) {
        // emplace keeps the first of several entries that share a bare form.
        if (PasswordOf(entry)) entries.emplace(WithoutPassword(entry), std::string(entry));
        return std::string();
    });
    return entries;
}

}  // namespace

SplitEgressList SplitEgressPasswords(std::string_view text, std::string_view known) {
    const auto knownEntries = EntriesWithPasswords(known);
    SplitEgressList split;
    split.list = RewriteEntries(text, [&](std::string_view entry) {
        const std::optional<Credentials> credentials = PasswordOf(entry);
        if (!credentials) return std::string(entry);
        std::string bare = WithoutPassword(entry);
        const std::string_view password =
            entry.substr(credentials->colon + 1, credentials->at - credentials->colon - 1);
        std::string whole(entry);
        if (password == kHiddenPassword) {
            const auto found = knownEntries.find(bare);
            // A masked password with no matching entry in `known` is dropped: the entry is kept
            // bare and nothing goes to `passwords`.
            whole = found == knownEntries.end() ? std::string() : found->second;
        }
        // One whole entry per line, which EntriesWithPasswords reads back in JoinEgressPasswords.
        if (!whole.empty()) split.passwords.append(whole).push_back('\n');
        return bare;
    });
    return split;
}

std::string JoinEgressPasswords(std::string_view list, std::string_view passwords) {
    const auto entries = EntriesWithPasswords(passwords);
    if (entries.empty()) return std::string(list);
    return RewriteEntries(list, [&entries](std::string_view entry) {
        // A list entry matches only by its exact bare text, as WithoutPassword produced it.
        const auto found = entries.find(entry);
        return found == entries.end() ? std::string(entry) : found->second;
    });
}

std::string HideEgressPasswords(std::string_view text) {
    return RewriteEntries(text, [](std::string_view entry) {
        const std::optional<Credentials> credentials = PasswordOf(entry);
        if (!credentials) return std::string(entry);
        return std::string(entry.substr(0, credentials->colon + 1))
            .append(kHiddenPassword)
            .append(entry.substr(credentials->at));
    });
}

StoredValues WithEgressPasswordsJoined(StoredValues stored) {
    const auto passwords = stored.find(std::string_view(setting::kEgressPasswords.storedKey));
    if (passwords == stored.end()) return stored;
    const auto list = stored.find(std::string_view(setting::kEgress.storedKey));
    if (list != stored.end()) list->second = JoinEgressPasswords(list->second, passwords->second);
    // The passwords key is removed even when no list is stored.
    stored.erase(passwords);
    return stored;
}

std::string EgressListText(const std::function<const char*(const char*)>& lookup) {
    // A non-empty variable wins over the file; an empty one counts as unset.
    if (const char* list = lookup(setting::kEgress.name); list != nullptr && *list != '\0') {
        return list;
    }
    if (const char* path = lookup(setting::kEgressFile.name); path != nullptr && *path != '\0') {
        std::ifstream file(path, std::ios::binary);
        std::string text(kLargestEgressText, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A missing or unreadable file reads nothing and gives empty text, the same as no setting;
        // bytes past kLargestEgressText are not read.
        text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
        return text;
    }
    return {};
}
