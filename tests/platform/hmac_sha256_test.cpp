/*
 * Checks HmacSha256 against known digests. The raw digest is printed as lowercase hex so it can be
 * compared with the expected strings. Counting builds keys made of consecutive byte values.
 */
#include "platform/hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte gives two lowercase digits, high nibble first; byte 0xB0, for example, gives "b0".
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// Both ends are inclusive, so Counting(1, 25) gives 25 bytes valued 1 through 25.
std::string Counting(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += static_cast<char>(i);
    return out;
}

}  // namespace

// The HMAC-SHA-256 vectors of RFC 4231: short and long keys (a key past the 64-byte block is
// hashed first), keys and messages holding zero and high bytes.
TEST(HmacSha256, MatchesTheRfc4231Vectors) {
    const struct {
        std::string key;
        std::string message;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Counting(1, 25), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // The message is streamed on failure so the failing vector can be told apart from the others.
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(HmacSha256(c.key, c.message)), c.digest) << c.message;
    }
}

// Even an empty key with an empty message must give the full 32 bytes, that is 64 hex digits.
TEST(HmacSha256, EmptyKeyAndMessageStillGiveAFullDigest) {
    EXPECT_EQ(Hex(HmacSha256("", "")),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}
