/*
 * Looks up a setting by its environment variable among setting::kAll, and gathers the secret names
 * from both kAll and the alert fields.
 */
#include "settings/setting_fields.h"

#include "settings/alert_setting_fields.h"

#include <string_view>

const SettingField* FindSetting(const char* name) {
    for (const SettingField* field : setting::kAll) {
        if (std::string_view(field->name) == name) return field;
    }
    return nullptr;
}

// FindSetting never sees the alert fields; this list covers them as well, so no secret alert
// setting is left out.
std::vector<std::string> SecretSettingNames() {
    std::vector<std::string> names;
    for (const SettingField* field : setting::kAll) {
        if (field->secret) names.emplace_back(field->name);
    }
    for (const SettingField* field : setting::kAlertFields) {
        if (field->secret) names.emplace_back(field->name);
    }
    return names;
}
