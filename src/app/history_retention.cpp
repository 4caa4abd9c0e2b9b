/*
 * Reads how many days of history to keep and purges older entries. A missing, unreadable or
 * non-positive setting keeps everything.
 */
#include "app/history_retention.h"

#include "history/history_store.h"
#include "settings/config_file.h"

int HistoryKeepDays(const UserSettings& settings) {
    bool ok = false;
    const int days = settings.Value(QStringLiteral("history/keep_days")).toInt(&ok);
    return ok && days > 0 ? days : 0;
}

void ApplyHistoryRetention(HistoryStore& store, int keepDays, HistoryTime now) {
    if (keepDays <= 0) return;
    constexpr HistoryTime kDay = 86400;
    store.Purge(now - static_cast<HistoryTime>(keepDays) * kDay);
}
