#include "ui/DesktopNotice.h"

#include "ui/ShellOpen.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

namespace DesktopNotice {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

Handler& handler() {
    static Handler h;
    return h;
}

// The notices shown with an "Open Folder" action, by the id the service gave
// them, and the service's signals about them (Desktop Notifications
// Specification: ActionInvoked, NotificationClosed). The ids are the
// service's, so they are kept per bus.
class NoticeActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Owned by the application, so that it goes before the buses do.
    static NoticeActions& instance() {
        static QPointer<NoticeActions> actions;
        if (!actions)
            actions = new NoticeActions(QCoreApplication::instance());
        return *actions;
    }

    // Listens on Bus (once per bus) and, when the service has answered the
    // Notify call, remembers Folder under the notice's id.
    void watch(QDBusConnection bus, const QDBusPendingCall& call, const QString& folder) {
        if (!m_buses.contains(bus.name())) {
            m_buses.insert(bus.name());
            bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
            bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
        }
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, folder](QDBusPendingCallWatcher* w) {
                    const QDBusPendingReply<uint> reply = *w;
                    if (!reply.isError())
                        m_folders.insert(reply.value(), folder);
                    w->deleteLater();
                });
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        if (action == QLatin1String(kOpenFolderAction) && m_folders.contains(id))
            ShellOpen::openFolder(m_folders.value(id));
    }
    void notificationClosed(uint id, uint reason) {
        (void)reason;
        m_folders.remove(id);
    }

private:
    QSet<QString> m_buses;
    QHash<uint, QString> m_folders;
};

} // namespace

bool send(const QDBusConnection& bus, const Notice& notice) {
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Urgency 1 is normal, 2 critical (Desktop Notifications Specification).
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.failed ? 2 : 1))},
        {QStringLiteral("desktop-entry"), QStringLiteral("quarvex")}};
    // Actions are pairs of key and label.
    const QStringList actions =
        notice.folder.isEmpty()
            ? QStringList()
            : QStringList{QString::fromLatin1(kOpenFolderAction), QStringLiteral("Open Folder")};
    call << QStringLiteral("Quarvex") << uint(0) << QStringLiteral("quarvex") << notice.summary
         << notice.body << actions << hints << int(-1);
    // No wait for the answer: a slow or missing service must not hold up
    // the window. The id in it is needed only to know the notice's action.
    if (notice.folder.isEmpty())
        return bus.send(call);
    const QDBusPendingCall pending = bus.asyncCall(call);
    if (pending.isFinished() && pending.isError())
        return false;
    NoticeActions::instance().watch(bus, pending, notice.folder);
    return true;
}

void show(const Notice& notice) {
    if (handler()) {
        handler()(notice);
        return;
    }
    send(QDBusConnection::sessionBus(), notice);
}

Handler setHandler(Handler h) {
    Handler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

} // namespace DesktopNotice

#include "DesktopNotice.moc"
