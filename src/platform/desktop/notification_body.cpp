/*
 * Cuts a body to maxLines lines: 15 lines with maxLines 12 give the first 12 plus "... (+3)".
 */
#include "platform/desktop/notification_body.h"

#include <QStringList>

QString NotificationBody(const QString& body, int maxLines) {
    QStringList lines = body.split(QLatin1Char('\n'));
    if (lines.size() > maxLines) {
        const auto left = lines.size() - maxLines;
        lines = lines.mid(0, maxLines);
        lines.append(QStringLiteral("... (+%1)").arg(left));
    }
    return lines.join(QLatin1Char('\n'));
}
