/*
 * Splits a name at its last ".tmp-" and checks each part in turn, returning 0 at the first
 * mismatch, so 0 means both "not a temporary name" and "not one for `only`".
 */
#include "common/temporary_name.h"

#include <string>

namespace {

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

long TemporaryOwner(std::string_view name, std::string_view only) {
    const std::size_t mark = name.rfind(".tmp-");
    // A mark at position 0 leaves no target, as in ".tmp-12-a", and is rejected.
    if (mark == std::string_view::npos || mark == 0) return 0;
    if (!only.empty() && name.substr(0, mark) != only) return 0;
    const std::string_view rest = name.substr(mark + 5);
    const std::size_t dash = rest.find('-');
    // At most nine pid digits keeps the value at or below 999999999, within any long, so the stol
    // below cannot overflow.
    if (dash == std::string_view::npos || dash > 9) return 0;
    const std::string_view pid = rest.substr(0, dash);
    const std::string_view tag = rest.substr(dash + 1);
    if (!IsDigits(pid) || tag.empty() || tag.size() > 20) return 0;
    for (const char c : tag) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return 0;
    }
    return std::stol(std::string(pid));
}
