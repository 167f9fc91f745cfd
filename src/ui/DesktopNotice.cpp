#include "ui/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace DesktopNotice {

namespace {

Handler& handler() {
    static Handler h;
    return h;
}

} // namespace

bool send(const QDBusConnection& bus, const Notice& notice) {
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Urgency 1 is normal, 2 critical (Desktop Notifications Specification).
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.failed ? 2 : 1))},
        {QStringLiteral("desktop-entry"), QStringLiteral("quarvex")}};
    call << QStringLiteral("Quarvex") << uint(0) << QStringLiteral("quarvex") << notice.summary
         << notice.body << QStringList() << hints << int(-1);
    // No wait for the answer: a slow or missing service must not hold up
    // the window.
    return bus.send(call);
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
