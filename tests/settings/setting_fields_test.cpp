#include "settings/setting_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// The stored keys are passed to the service's child as its environment, so each must be the
// variable's own name; names are unique and numbers default inside their range.
TEST(SettingFields, TableIsConsistent) {
    std::set<std::string_view> names;
    for (const SettingField* field : setting::kAll) {
        SCOPED_TRACE(field->name);
        EXPECT_TRUE(std::string_view(field->name).starts_with("ZARKEL_LOOKUP_"));
        EXPECT_STREQ(field->storedKey, field->name);
        EXPECT_TRUE(names.insert(field->name).second);
        EXPECT_EQ(FindSetting(field->name), field);
        if (field->kind == SettingKind::kNumber || field->kind == SettingKind::kServer) {
            EXPECT_LE(field->minimum, field->defaultNumber);
            EXPECT_LE(field->defaultNumber, field->maximum);
        }
    }
    EXPECT_EQ(FindSetting("XDG_CACHE_HOME"), nullptr);
}

TEST(SettingFields, SecretsAreTheApiKeysProxyPasswordsAndAlertPasswords) {
    EXPECT_EQ(
        SecretSettingNames(),
        (std::vector<std::string>{"ZARKEL_LOOKUP_OPR_KEY", "ZARKEL_LOOKUP_AIZHAN_KEY",
                                  "ZARKEL_LOOKUP_EGRESS_PASSWORDS", "ZARKEL_ALERT_WEBHOOK_SECRET",
                                  "ZARKEL_ALERT_SMTP_PASSWORD"}));
}

}  // namespace
