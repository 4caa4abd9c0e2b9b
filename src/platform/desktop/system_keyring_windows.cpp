#include <windows.h>

#include <wincred.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/system_keyring.h"
#include "platform/hmac_sha256.h"

// Each entry is the generic credential "zarkel/NAME" of the user, its blob the value's UTF-8
// bytes. A value longer than one blob goes on in "zarkel/NAME#2", "zarkel/NAME#3", ...; the
// first credential's comment says "COUNT CHECKSUM", so a part that is missing, stale from an
// interrupted write or left over from a longer value is never joined into what Read returns.

namespace {

// CRED_MAX_CREDENTIAL_BLOB_SIZE of the Windows SDK (mingw-w64's header still says 512).
constexpr std::size_t kPartBytes = 5 * 512;
constexpr std::size_t kMaxParts = 64;
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kChecksumDigits = 64;
// The longest comment Write leaves: "64 " and the checksum.
constexpr std::size_t kMaxCommentChars = 3 + kChecksumDigits;

using Answer = Keyring::Answer;

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};
using Credential = std::unique_ptr<CREDENTIALW, CredentialFree>;

bool ValidUtf8(std::string_view text) {
    if (text.empty()) return true;
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0) > 0;
}

// The name as the wide text of the target; nullopt for a name no target can hold unambiguously.
std::optional<std::wstring> WideName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || !ValidUtf8(name)) return std::nullopt;
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        return c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (!plain) return std::nullopt;
    const int size = static_cast<int>(name.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int written = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), size);
    if (written <= 0) return std::nullopt;
    wide.resize(static_cast<std::size_t>(written));
    return wide;
}

// Part 1 is the entry itself.
std::wstring Target(const std::wstring& name, std::size_t part) {
    std::wstring target = L"zarkel/" + name;
    if (part > 1) target += L"#" + std::to_wstring(part);
    return target;
}

std::wstring Checksum(std::string_view value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::wstring hex;
    for (const char byte : HmacSha256("zarkel keyring", value)) {
        const auto b = static_cast<unsigned char>(byte);
        hex += static_cast<wchar_t>(kDigits[b >> 4]);
        hex += static_cast<wchar_t>(kDigits[b & 0x0f]);
    }
    return hex;
}

struct Layout {
    std::size_t parts = 1;
    std::wstring checksum;  // empty for a credential written without one
};

// "COUNT CHECKSUM" as Write leaves it; no comment at all is one part written elsewhere.
std::optional<Layout> ParseComment(std::wstring_view comment) {
    if (comment.empty()) return Layout{};
    const std::size_t space = comment.find(L' ');
    if (space == 0 || space > 2 || comment.size() != space + 1 + kChecksumDigits) {
        return std::nullopt;
    }
    Layout layout{0, std::wstring(comment.substr(space + 1))};
    for (const wchar_t c : comment.substr(0, space)) {
        if (c < L'0' || c > L'9') return std::nullopt;
        layout.parts = layout.parts * 10 + static_cast<std::size_t>(c - L'0');
    }
    const bool hex = std::all_of(layout.checksum.begin(), layout.checksum.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
    });
    if (layout.parts < 1 || layout.parts > kMaxParts || !hex) return std::nullopt;
    return layout;
}

Answer Failure() {
    return ::GetLastError() == ERROR_NOT_FOUND ? Answer::kNotFound : Answer::kUnavailable;
}

// One part's bytes and, when asked, its comment; a blob or comment over the bounds is refused.
Answer ReadPart(const std::wstring& target, std::string& bytes, std::wstring* comment) {
    CREDENTIALW* raw = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return Failure();
    const Credential credential(raw);
    const std::size_t size = credential->CredentialBlobSize;
    if (size > kPartBytes || (size > 0 && credential->CredentialBlob == nullptr)) {
        return Answer::kUnavailable;
    }
    bytes.assign(reinterpret_cast<const char*>(credential->CredentialBlob), size);
    if (comment != nullptr) {
        comment->clear();
        if (credential->Comment != nullptr) {
            const std::size_t length = ::wcsnlen(credential->Comment, kMaxCommentChars + 1);
            if (length > kMaxCommentChars) return Answer::kUnavailable;
            comment->assign(credential->Comment, length);
        }
    }
    return Answer::kDone;
}

Answer WritePart(std::wstring target, std::string bytes, std::wstring comment) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.empty() ? nullptr : comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
    credential.CredentialBlob = bytes.empty() ? nullptr : reinterpret_cast<BYTE*>(bytes.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return ::CredWriteW(&credential, 0) ? Answer::kDone : Answer::kUnavailable;
}

Answer RemovePart(const std::wstring& target) {
    return ::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) ? Answer::kDone : Failure();
}

// Removes parts `from` to the bound, whichever exist (earlier writes may have left gaps).
Answer RemovePartsFrom(const std::wstring& name, std::size_t from) {
    for (std::size_t part = from; part <= kMaxParts; ++part) {
        if (RemovePart(Target(name, part)) == Answer::kUnavailable) return Answer::kUnavailable;
    }
    return Answer::kDone;
}

}  // namespace

Keyring::Answer SystemKeyring::Read(const std::string& name, std::string& value) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide) return Answer::kUnavailable;
    std::string joined;
    std::wstring comment;
    const Answer first = ReadPart(Target(*wide, 1), joined, &comment);
    if (first != Answer::kDone) return first;
    const std::optional<Layout> layout = ParseComment(comment);
    if (!layout) return Answer::kUnavailable;
    // Every part but the last is full, and the last holds something.
    if (layout->parts > 1 && joined.size() != kPartBytes) return Answer::kUnavailable;
    for (std::size_t part = 2; part <= layout->parts; ++part) {
        std::string bytes;
        const Answer answer = ReadPart(Target(*wide, part), bytes, nullptr);
        if (answer != Answer::kDone) return answer;
        const bool last = part == layout->parts;
        if (last ? bytes.empty() : bytes.size() != kPartBytes) return Answer::kUnavailable;
        joined += bytes;
    }
    if (!layout->checksum.empty() && layout->checksum != Checksum(joined)) {
        return Answer::kUnavailable;
    }
    if (!ValidUtf8(joined)) return Answer::kUnavailable;
    value = std::move(joined);
    return Answer::kDone;
}

Keyring::Answer SystemKeyring::Write(const std::string& name, const std::string& value) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide || value.size() > kMaxParts * kPartBytes || !ValidUtf8(value)) {
        return Answer::kUnavailable;
    }
    const std::size_t parts =
        std::max<std::size_t>(1, (value.size() + kPartBytes - 1) / kPartBytes);
    // The first part, with the count and checksum, goes last: until it is written a reader
    // sees the old value whole, or a checksum that refuses the mix.
    for (std::size_t part = parts; part >= 2; --part) {
        const std::string bytes = value.substr((part - 1) * kPartBytes, kPartBytes);
        if (WritePart(Target(*wide, part), bytes, {}) != Answer::kDone) return Answer::kUnavailable;
    }
    const std::wstring comment = std::to_wstring(parts) + L" " + Checksum(value);
    if (WritePart(Target(*wide, 1), value.substr(0, kPartBytes), comment) != Answer::kDone) {
        return Answer::kUnavailable;
    }
    return RemovePartsFrom(*wide, parts + 1);
}

Keyring::Answer SystemKeyring::Remove(const std::string& name) {
    const std::optional<std::wstring> wide = WideName(name);
    if (!wide) return Answer::kUnavailable;
    const Answer first = RemovePart(Target(*wide, 1));
    if (first == Answer::kUnavailable) return first;
    const Answer rest = RemovePartsFrom(*wide, 2);
    return rest == Answer::kDone ? first : rest;
}
