#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QDBusConnection;
class QSystemTrayIcon;

// A message on the desktop: on Linux through the freedesktop notification service on the
// session bus, on Windows as the notification area icon's balloon. Clicking it calls back
// with the host the message was about.
class DesktopNotifier final : public QObject {
    Q_OBJECT

  public:
    using Clicked = std::function<void(const QString& host)>;

#ifdef _WIN32
    explicit DesktopNotifier(Clicked clicked, QObject* parent = nullptr);
#else
    DesktopNotifier(const QDBusConnection& bus, Clicked clicked, QObject* parent = nullptr);
#endif
    ~DesktopNotifier() override;
    // The one on the user's session bus (on Windows: in the notification area).
    static std::unique_ptr<DesktopNotifier> OnSessionBus(Clicked clicked);

    // Sends the message without waiting for the service; the body is plain text (escaped for
    // services that read markup) cut to a few lines. False when there is no bus (no
    // notification area).
    bool Notify(const QString& summary, const QString& body, const QString& host);

    static constexpr int kMaxBodyLines = 12;

#ifdef _WIN32
  private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    Clicked m_clicked;
    QString m_host;  // of the balloon shown last: a new one replaces it
#else
  private Q_SLOTS:
    // From the service's ActionInvoked signal (QtDBus connects signals by name only).
    void ActionInvoked(uint id, const QString& action);

  private:
    std::unique_ptr<QDBusConnection> m_bus;
    Clicked m_clicked;
    std::map<uint, QString> m_hosts;  // the host of each message shown, by the service's id
#endif
};
