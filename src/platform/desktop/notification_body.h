#pragma once

#include <QString>

// A desktop message's body cut to its first `maxLines` lines, with "... (+N)" for the rest.
QString NotificationBody(const QString& body, int maxLines);
