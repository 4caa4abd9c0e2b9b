#pragma once

#include <array>

#include "settings/setting_fields.h"

// The settings of the alerts: rows of the same table as the service's, kept in their own
// header so that the service's parts do not depend on them.
namespace setting {

// Where alerts go after a run (read by the window and zarkel-batch, not by the service).
inline constexpr SettingField kAlertWebhook{.name = "ZARKEL_ALERT_WEBHOOK",
                                            .storedKey = "ZARKEL_ALERT_WEBHOOK",
                                            .kind = SettingKind::kText};
// "plain", "wecom", "dingtalk" or "feishu".
inline constexpr SettingField kAlertWebhookFormat{.name = "ZARKEL_ALERT_WEBHOOK_FORMAT",
                                                  .storedKey = "ZARKEL_ALERT_WEBHOOK_FORMAT",
                                                  .kind = SettingKind::kChoice,
                                                  .defaultText = "plain"};
// The DingTalk robot's signing secret.
inline constexpr SettingField kAlertWebhookSecret{.name = "ZARKEL_ALERT_WEBHOOK_SECRET",
                                                  .storedKey = "ZARKEL_ALERT_WEBHOOK_SECRET",
                                                  .kind = SettingKind::kText,
                                                  .secret = true};
// smtp://host:587 (STARTTLS) or smtps://host:465.
inline constexpr SettingField kAlertSmtpUrl{.name = "ZARKEL_ALERT_SMTP_URL",
                                            .storedKey = "ZARKEL_ALERT_SMTP_URL",
                                            .kind = SettingKind::kText};
inline constexpr SettingField kAlertSmtpUser{.name = "ZARKEL_ALERT_SMTP_USER",
                                             .storedKey = "ZARKEL_ALERT_SMTP_USER",
                                             .kind = SettingKind::kText};
inline constexpr SettingField kAlertSmtpPassword{.name = "ZARKEL_ALERT_SMTP_PASSWORD",
                                                 .storedKey = "ZARKEL_ALERT_SMTP_PASSWORD",
                                                 .kind = SettingKind::kText,
                                                 .secret = true};
inline constexpr SettingField kAlertMailFrom{.name = "ZARKEL_ALERT_MAIL_FROM",
                                             .storedKey = "ZARKEL_ALERT_MAIL_FROM",
                                             .kind = SettingKind::kText};
// Comma-separated addresses.
inline constexpr SettingField kAlertMailTo{.name = "ZARKEL_ALERT_MAIL_TO",
                                           .storedKey = "ZARKEL_ALERT_MAIL_TO",
                                           .kind = SettingKind::kText};

// The rules themselves, one a line as in a rules file (the window's; zarkel-batch takes a file).
inline constexpr SettingField kAlertRules{
    .name = "ZARKEL_ALERT_RULES", .storedKey = "ZARKEL_ALERT_RULES", .kind = SettingKind::kText};
// Whether the window shows a desktop notification after a run with alerts: "on" or "off".
inline constexpr SettingField kAlertNotify{.name = "ZARKEL_ALERT_NOTIFY",
                                           .storedKey = "ZARKEL_ALERT_NOTIFY",
                                           .kind = SettingKind::kChoice,
                                           .defaultText = "on"};

inline constexpr std::array<const SettingField*, 10> kAlertFields = {
    &kAlertRules,         &kAlertNotify,  &kAlertWebhook,  &kAlertWebhookFormat,
    &kAlertWebhookSecret, &kAlertSmtpUrl, &kAlertSmtpUser, &kAlertSmtpPassword,
    &kAlertMailFrom,      &kAlertMailTo};

}  // namespace setting
