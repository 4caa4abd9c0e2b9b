// url.txt as it is read and de-duplicated: any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "addresses/address_text.h"
#include "addresses/list_format.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ListFormat format = DetectListFormat(bytes);
    const Text text = DecodeList(bytes, format);  // what ReadAddressList reads
    const auto lines = SplitListLines(text);
    for (const auto& line : lines) {
        if (line.find_first_of("\r\n") != Text::npos) std::abort();
    }
    // The text the editor shows, saved in the file's format, reads back the same.
    if (DecodeList(EncodeList(text, format), format) != text) std::abort();
    const Text once = DedupeAddressLines(text, format.lineEnd);
    if (DedupeAddressLines(once, format.lineEnd) != once)
        std::abort();  // a second press: no change
    return 0;
}
