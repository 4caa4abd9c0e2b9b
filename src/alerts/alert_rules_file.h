#pragma once

#include <string>

#include "alerts/alert_rules.h"

// A rules file (UTF-8, or code page 936 like url.txt) read and parsed, with the host lists it
// names loaded; a relative list path is taken from the rules file's folder. A file that cannot
// be read, or is too large, is one refusal of line 0; a list that cannot be read refuses the
// rule's line.
ParsedAlertRules ReadAlertRulesFile(const std::string& path);

// Rules held as text (the settings' copy): parsed, host lists loaded from `folder` when
// relative.
ParsedAlertRules ParseAlertRulesWithLists(std::string_view text, const std::string& folder);

// A host list file is read up to this size.
inline constexpr std::size_t kMaxHostListBytes = 64 * 1024 * 1024;
