// API keys in the keyring or, when it refuses, in the config file; never more than one unlock
// prompt in a session.
#include "platform/desktop/key_store.h"

#include <gtest/gtest.h>

#include "settings/config_file.h"
#include "support/fake_keyring.h"
#include "support/temp_dir.h"

namespace {

// The fake keyring's state (absent, locked, unlockOnPrompt) and what a session should then show:
// how many unlock prompts it raised and whether keys end up in the keyring.
struct KeyringCase {
    const char* name;
    bool absent;
    bool locked;
    bool unlockOnPrompt;
    int prompts;
    bool inKeyring;
};

constexpr KeyringCase kKeyringCases[] = {
    {"unlocked", false, false, false, 0, true},
    {"none", true, false, false, 0, false},
    {"locked, prompt cancelled", false, true, false, 1, false},
    {"locked, unlocked at the prompt", false, true, true, 1, true},
};

// The members are initialized in declaration order, so keys is built after keyring and configPath,
// which it takes.
class KeyStoreTest : public ::testing::Test {
  protected:
    TempDir home;
    std::string configPath = home.path() + "/zarkel/zarkel.conf";
    FakeKeyring keyring;
    KeyStore keys{keyring, configPath};
};

TEST_F(KeyStoreTest, ASessionReadsAndWritesWithOnePromptAtMost) {
    for (const KeyringCase& c : kKeyringCases) {
        SCOPED_TRACE(c.name);
        FakeKeyring ring;
        ring.absent = c.absent;
        ring.locked = c.locked;
        ring.unlockOnPrompt = c.unlockOnPrompt;
        // Each case gets its own file, named by its index in the array (the third case writes
        // "2.conf"), so no case reads another's keys.
        const std::string path = home.path() + "/" + std::to_string(&c - kKeyringCases) + ".conf";
        const KeyStore store(ring, path);

        // Start-up reads both keys, the dialog asks where keys go, OK writes both.
        EXPECT_EQ(store.Read("A"), "");
        EXPECT_EQ(store.Read("B"), "");
        // In the locked cases the read attempts have already met the refusal or the unlock, so
        // this check raises no further prompt.
        EXPECT_EQ(store.KeyringUsable(), c.inKeyring);
        const KeyStore::Place place =
            c.inKeyring ? KeyStore::Place::kKeyring : KeyStore::Place::kFile;
        EXPECT_EQ(store.Write("A", "key-a"), place);
        EXPECT_EQ(store.Write("B", "key-b"), place);
        EXPECT_EQ(store.Read("A"), "key-a");

        // The reads, the check and both writes together raise at most one prompt.
        EXPECT_EQ(ring.prompts, c.prompts);
        const ConfigValues file = ReadUserConfig(path);
        // A key is in exactly one place: the file holds it only when the keyring was not usable.
        EXPECT_EQ(file.contains("A"), !c.inKeyring);
        EXPECT_EQ(ring.entries.contains("B"), c.inKeyring);
        // The check leaves nothing behind.
        EXPECT_EQ(ring.entries.size(), c.inKeyring ? 2u : 0u);
    }
}

TEST_F(KeyStoreTest, AKeyFoundInTheKeyringAnswersWhereKeysGoWithoutAskingAgain) {
    keyring.entries["A"] = "stored";
    EXPECT_EQ(keys.Read("A"), "stored");
    // The read that found a key has already shown the keyring works, so the check adds no keyring
    // call.
    const int calls = keyring.calls;
    EXPECT_TRUE(keys.KeyringUsable());
    EXPECT_EQ(keyring.calls, calls);
}

TEST_F(KeyStoreTest, ARefusalHoldsForTheSession) {
    ASSERT_TRUE(WriteUserConfig(configPath, {{"A", "in-file"}}));
    keyring.locked = true;
    EXPECT_EQ(keys.Read("A"), "in-file");
    ASSERT_EQ(keyring.prompts, 1);
    // Unlocked meanwhile by someone else: this session still keeps to the file.
    keyring.locked = false;
    EXPECT_FALSE(keys.KeyringUsable());
    // Writing an empty value removes the key from the file, so only B remains below.
    EXPECT_EQ(keys.Write("A", ""), KeyStore::Place::kFile);
    EXPECT_EQ(keys.Write("B", "key-b"), KeyStore::Place::kFile);
    EXPECT_EQ(ReadUserConfig(configPath), (ConfigValues{{"B", "key-b"}}));
    // After the one refused call, this session never touches the keyring again.
    EXPECT_EQ(keyring.calls, 1);
}

TEST_F(KeyStoreTest, AKeyMovesFromTheFileToAWorkingKeyring) {
    ASSERT_TRUE(WriteUserConfig(configPath, {{"A", "old"}, {"other", "1"}}));
    EXPECT_EQ(keys.Write("A", "new"), KeyStore::Place::kKeyring);
    EXPECT_EQ(keyring.entries.at("A"), "new");
    // Moving A drops it from the file and leaves the other entries as they were.
    EXPECT_EQ(ReadUserConfig(configPath), (ConfigValues{{"other", "1"}}));
}

}  // namespace
