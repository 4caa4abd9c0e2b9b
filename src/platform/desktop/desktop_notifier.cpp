/*
 * Sends desktop messages through the freedesktop notification service over D-Bus and turns a click
 * on one back into its host. Notify posts an asynchronous Notify call, and when the reply arrives
 * the service's message id is mapped to the host in m_hosts. The constructor subscribes to
 * ActionInvoked from any sender, and ActionInvoked looks the id up in that map to call the Clicked
 * callback. Without a connected bus, nothing is sent or subscribed.
 */
#include "platform/desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop/notification_body.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The service's own time-out; a message about a run stays until it is looked at.
constexpr int kNeverExpires = 0;
// Messages remembered for a click; the oldest go first.
constexpr std::size_t kRememberedHosts = 64;

QString BodyText(const QString& body) {
    // The body is cut to kMaxBodyLines and then escaped, since the service may read it as markup.
    return NotificationBody(body, DesktopNotifier::kMaxBodyLines).toHtmlEscaped();
}

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, Clicked clicked, QObject* parent)
    : QObject(parent),
      m_bus(std::make_unique<QDBusConnection>(bus)),
      m_clicked(std::move(clicked)) {
    if (m_bus->isConnected()) {
        m_bus->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                       SLOT(ActionInvoked(uint, QString)));
    }
}

DesktopNotifier::~DesktopNotifier() = default;

std::unique_ptr<DesktopNotifier> DesktopNotifier::OnSessionBus(Clicked clicked) {
    return std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(), std::move(clicked));
}

bool DesktopNotifier::Notify(const QString& summary, const QString& body, const QString& host) {
    if (!m_bus->isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments follow the order of the Notify method: app name, replaces-id 0 (a new
    // message), icon, summary, body, actions as id/label pairs, hints and time-out.
    call << QStringLiteral("Zarkel") << 0U << QStringLiteral("zarkel") << summary << BodyText(body)
         << QStringList{QStringLiteral("default"), QStringLiteral("查看走势")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("zarkel")}}
         << kNeverExpires;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, host](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid()) {
                    // When 64 are held, the smallest id goes first, which is the oldest only while
                    // the service's ids keep rising.
                    if (m_hosts.size() == kRememberedHosts) m_hosts.erase(m_hosts.begin());
                    m_hosts[reply.value()] = host;
                }
                finished->deleteLater();
            });
    return true;
}

void DesktopNotifier::ActionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default")) return;
    const auto found = m_hosts.find(id);
    if (found != m_hosts.end() && m_clicked) m_clicked(found->second);
}
