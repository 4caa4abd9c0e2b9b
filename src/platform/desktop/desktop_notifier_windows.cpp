/*
 * Shows desktop messages as balloons of a notification-area icon. Only the host of the balloon
 * shown last is kept, so a click always reports that host.
 */
#include <QApplication>
#include <QSystemTrayIcon>

#include "platform/desktop/desktop_notifier.h"
#include "platform/desktop/notification_body.h"

DesktopNotifier::DesktopNotifier(Clicked clicked, QObject* parent)
    : QObject(parent), m_clicked(std::move(clicked)) {
    // With no notification area, m_tray stays empty and Notify returns false.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    m_tray->setToolTip(QStringLiteral("Zarkel"));
    connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_clicked && !m_host.isEmpty()) m_clicked(m_host);
    });
}

DesktopNotifier::~DesktopNotifier() = default;

std::unique_ptr<DesktopNotifier> DesktopNotifier::OnSessionBus(Clicked clicked) {
    return std::make_unique<DesktopNotifier>(std::move(clicked));
}

bool DesktopNotifier::Notify(const QString& summary, const QString& body, const QString& host) {
    if (!m_tray) return false;
    // A balloon needs its icon in the notification area.
    m_tray->show();
    // The host is set before showing, so a click on this balloon finds its own host.
    m_host = host;
    m_tray->showMessage(summary, NotificationBody(body, kMaxBodyLines),
                        QSystemTrayIcon::Information);
    return true;
}
