#include "addresses/address_text.h"

#include <string_view>
#include <unordered_set>

#include "addresses/list_format.h"
#include "common/file_io.h"

Text LoadAddressText(const AddressFile& file) {
    return ReadWholeFile(file.Path());
}

bool SaveAddressText(const AddressFile& file, std::string_view bytes) {
    return WriteWholeFile(file.Path(), bytes);
}

Text DedupeAddressLines(std::string_view text, std::string_view lineEnd) {
    Text result;
    result.reserve(text.size() + lineEnd.size());
    std::unordered_set<std::string_view> seen;
    // An address list has short lines; a rough count avoids most rehashing.
    seen.reserve(text.size() / 16 + 16);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        // An empty line is kept only as the first line of the result: before anything else
        // was kept it is a first occurrence; after that, a blank gap in the list.
        const bool keep = line.empty() ? result.empty() : seen.insert(line).second;
        if (keep) {
            result.append(line);
            result.append(lineEnd);
        }
        begin = end == text.size() ? end : end + LineBreakAt(text, end);
    }
    return result;
}
