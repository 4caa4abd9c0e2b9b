#pragma once

#include <string>
#include <string_view>

// Which bytes an encoding leaves as they are; every other byte becomes "%XX".
enum class KeptBytes {
    kUnreserved,          // A-Z a-z 0-9 - . _ ~
    kUnreservedAndSlash,  // the same and "/": a path keeps its steps
    kRequestLine,         // printable ASCII but " < > \ ^ ` { | }: what may stand in a request line
};

void AppendPercentEncoded(std::string& out, std::string_view bytes, KeptBytes kept);
std::string PercentEncode(std::string_view bytes, KeptBytes kept = KeptBytes::kUnreserved);

// "%" and two hex digits give their byte; any other "%" stays as it is.
std::string PercentDecode(std::string_view text);

// The value of a hex digit; -1 for any other byte.
int HexDigitValue(char c);
