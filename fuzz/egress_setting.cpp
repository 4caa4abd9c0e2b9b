// A stored identity list and its keyring entry: any bytes. The list split off never holds a
// password, and the passwords joined in come off again in the same places.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/egress_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SplitEgressList split = SplitEgressPasswords(bytes);
    if (SplitEgressPasswords(split.list).passwords != "") std::abort();
    if (SplitEgressPasswords(JoinEgressPasswords(split.list, split.passwords)).list != split.list) {
        std::abort();
    }
    if (SplitEgressPasswords(HideEgressPasswords(bytes), bytes).list != split.list) std::abort();
    // The second half as the keyring's text.
    JoinEgressPasswords(bytes.substr(0, size / 2), bytes.substr(size / 2));
    return 0;
}
