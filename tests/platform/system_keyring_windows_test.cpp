#include <gtest/gtest.h>
#include <windows.h>

#include <wincred.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/desktop/system_keyring.h"

namespace {

using Answer = Keyring::Answer;

constexpr std::size_t kBlob = 2560;
constexpr std::size_t kMaxValue = 64 * kBlob;

std::string Utf8(const char8_t* text) {
    return std::string(reinterpret_cast<const char*>(text));
}

// `size` bytes of valid UTF-8 that differ from part to part: three-byte characters, so the
// blob boundaries split them, and a counter so reordered parts would not compare equal.
std::string Filler(std::size_t size) {
    std::string text;
    for (std::size_t i = 0;; ++i) {
        const std::string piece = Utf8(u8"代理") + std::to_string(i);
        if (text.size() + piece.size() > size) break;
        text += piece;
    }
    return text + std::string(size - text.size(), 'x');
}

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The credential's raw target: part 1 is "zarkel/NAME", later ones "zarkel/NAME#K".
std::wstring Target(const std::string& name, int part) {
    return Wide("zarkel/" + name + (part > 1 ? "#" + std::to_string(part) : ""));
}

bool Exists(const std::wstring& target) {
    CREDENTIALW* credential = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return false;
    ::CredFree(credential);
    return true;
}

void RawWrite(std::wstring target, std::string bytes, std::wstring comment) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.empty() ? nullptr : comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(bytes.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(::CredWriteW(&credential, 0));
}

// A part as another write of the same length leaves it: one ASCII byte differs, the bytes
// stay valid UTF-8.
void RetouchPart(const std::wstring& target) {
    CREDENTIALW* credential = nullptr;
    ASSERT_TRUE(::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
    std::string bytes(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    ::CredFree(credential);
    const std::size_t at = bytes.find_first_of("0123456789");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = bytes[at] == '0' ? '1' : '0';
    RawWrite(target, bytes, {});
}

class SystemKeyringTest : public ::testing::Test {
  protected:
    // Names unique to this run, so that no entry of an earlier run or of the user is touched.
    std::string Name(const std::string& label) {
        static const std::string run = "zarkel-test-" + std::to_string(::GetCurrentProcessId()) +
                                       "-" + std::to_string(::GetTickCount64()) + "-";
        const std::string name = run + std::to_string(m_names.size()) + "-" + label;
        m_names.push_back(name);
        return name;
    }

    // How many of the name's parts exist, up to one past the bound.
    int PartsOf(const std::string& name) {
        int parts = 0;
        for (int part = 1; part <= 65; ++part) parts += Exists(Target(name, part)) ? 1 : 0;
        return parts;
    }

    void TearDown() override {
        for (const std::string& name : m_names) {
            m_keyring.Remove(name);
            EXPECT_EQ(PartsOf(name), 0) << name;
        }
    }

    SystemKeyring m_keyring;
    std::vector<std::string> m_names;
};

// Each case writes its values in turn; the last one reads back whole, and only its parts
// remain.
TEST_F(SystemKeyringTest, WritesReadBackWhole) {
    struct Case {
        const char* label;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"plain", {"secret"}},
        {"chinese", {Utf8(u8"代理密码：秘密")}},
        {"empty", {""}},
        {"exactly one blob", {Filler(kBlob)}},
        {"one byte over a blob", {Filler(kBlob + 1)}},
        {"many parts", {Filler(10 * kBlob + 77)}},
        {"up to the bound", {Filler(kMaxValue)}},
        {"longer then shorter", {Filler(5 * kBlob), "short"}},
        {"shorter then longer", {"short", Filler(3 * kBlob + 1)}},
        {"multi-part then empty", {Filler(2 * kBlob + 5), ""}},
        {"the bound then two parts", {Filler(kMaxValue), Filler(kBlob + 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = Name(c.label);
        for (const std::string& value : c.writes) {
            ASSERT_EQ(m_keyring.Write(name, value), Answer::kDone);
        }
        std::string read = "stale";
        ASSERT_EQ(m_keyring.Read(name, read), Answer::kDone);
        EXPECT_EQ(read, c.writes.back());
        const std::size_t size = c.writes.back().size();
        EXPECT_EQ(PartsOf(name), size == 0 ? 1 : static_cast<int>((size + kBlob - 1) / kBlob));
    }
}

TEST_F(SystemKeyringTest, RemoveTakesEveryPartAndSaysWhenNothingWasThere) {
    const std::string name = Name("removed");
    std::string read;
    EXPECT_EQ(m_keyring.Read(name, read), Answer::kNotFound);
    EXPECT_EQ(m_keyring.Remove(name), Answer::kNotFound);
    ASSERT_EQ(m_keyring.Write(name, Filler(4 * kBlob)), Answer::kDone);
    EXPECT_EQ(m_keyring.Remove(name), Answer::kDone);
    EXPECT_EQ(PartsOf(name), 0);
    EXPECT_EQ(m_keyring.Read(name, read), Answer::kNotFound);
    EXPECT_EQ(m_keyring.Remove(name), Answer::kNotFound);
}

// What cannot be stored is refused before anything is written: the old value stays.
TEST_F(SystemKeyringTest, RefusedWritesLeaveTheOldValue) {
    struct Case {
        const char* label;
        std::string name;
        std::string value;
    };
    const std::string name = Name("kept");
    const Case cases[] = {
        {"over the bound", name, Filler(kMaxValue + 1)},
        {"invalid UTF-8", name, "ab\xff\xfe"},
        {"truncated UTF-8 at the end", name, Filler(kBlob) + "\xe4\xbb"},
        {"name holding the part separator", name + "#2", "x"},
        {"empty name", "", "x"},
    };
    ASSERT_EQ(m_keyring.Write(name, Filler(2 * kBlob + 9)), Answer::kDone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(m_keyring.Write(c.name, c.value), Answer::kUnavailable);
        std::string read;
        ASSERT_EQ(m_keyring.Read(name, read), Answer::kDone);
        EXPECT_EQ(read, Filler(2 * kBlob + 9));
        EXPECT_EQ(PartsOf(name), 3);
    }
}

// The store is the user's and other programs write it too: a damaged entry reads as absent
// or unavailable, never as a value cut short or mixed from two writes.
TEST_F(SystemKeyringTest, DamagedEntriesAreNotReadAsValues) {
    const std::string value = Filler(3 * kBlob - 4);
    struct Case {
        const char* label;
        void (*damage)(const std::string& name);
        Answer expected;
    };
    const Case cases[] = {
        {"a middle part missing",
         [](const std::string& name) {
             ::CredDeleteW(Target(name, 2).c_str(), CRED_TYPE_GENERIC, 0);
         },
         Answer::kNotFound},
        {"the last part missing",
         [](const std::string& name) {
             ::CredDeleteW(Target(name, 3).c_str(), CRED_TYPE_GENERIC, 0);
         },
         Answer::kNotFound},
        {"a part from another write", [](const std::string& name) { RetouchPart(Target(name, 2)); },
         Answer::kUnavailable},
        {"a short middle part",
         [](const std::string& name) { RawWrite(Target(name, 2), "short", {}); },
         Answer::kUnavailable},
        {"a count over the bound",
         [](const std::string& name) {
             RawWrite(Target(name, 1), Filler(kBlob), L"65 " + std::wstring(64, L'0'));
         },
         Answer::kUnavailable},
        {"a comment that is no count",
         [](const std::string& name) { RawWrite(Target(name, 1), Filler(kBlob), L"three"); },
         Answer::kUnavailable},
        {"a single part with invalid UTF-8",
         [](const std::string& name) { RawWrite(Target(name, 1), "\xc3(", {}); },
         Answer::kUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = Name("damaged");
        ASSERT_EQ(m_keyring.Write(name, value), Answer::kDone);
        c.damage(name);
        std::string read = "untouched";
        EXPECT_EQ(m_keyring.Read(name, read), c.expected);
        EXPECT_TRUE(read == "untouched") << "read " << read.size() << " bytes";
    }
}

// A part beyond the count, as an interrupted removal leaves, is not joined on.
TEST_F(SystemKeyringTest, LeftoverPartsBeyondTheCountAreIgnored) {
    const std::string name = Name("leftover");
    ASSERT_EQ(m_keyring.Write(name, Filler(kBlob + 1)), Answer::kDone);
    RawWrite(Target(name, 3), "leftover", {});
    std::string read;
    ASSERT_EQ(m_keyring.Read(name, read), Answer::kDone);
    EXPECT_EQ(read, Filler(kBlob + 1));
}

}  // namespace
