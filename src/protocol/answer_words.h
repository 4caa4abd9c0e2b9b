#pragma once

#include <string>
#include <string_view>

// The service's answer when a figure cannot be had now; a later request may work.
inline constexpr std::string_view kNoFigure = "-1";
// Answers that are final, not failures: the figure needs a key that is not set; the site is
// not in the rank list. UTF-8 on the wire, "未配置" and "无排名", spelled in bytes because
// narrow literals are compiled to GB18030.
inline const std::string kNotConfigured = "\xE6\x9C\xAA\xE9\x85\x8D\xE7\xBD\xAE";
inline const std::string kNotRanked = "\xE6\x97\xA0\xE6\x8E\x92\xE5\x90\x8D";
