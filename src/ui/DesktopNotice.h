#pragma once
// Desktop notifications (the freedesktop Notifications service over the
// session D-Bus): how the desktop program tells a user who is not looking
// that a scheduled or background build has ended or failed. Without a
// session bus or a notification service nothing is shown and nothing fails:
// the log and the history hold the same news.

#include <QString>

#include <functional>

class QDBusConnection;

namespace DesktopNotice {

struct Notice {
    QString summary;
    QString body;
    bool failed = false; // shown as critical, which stays until dismissed
    // The folder the notice's "Open Folder" action opens (ShellOpen); empty:
    // the notice offers no action.
    QString folder;
};

// The key of the "Open Folder" action, as the service reports it back in
// its ActionInvoked signal.
inline constexpr char kOpenFolderAction[] = "open-folder";

// Sends Notice to the service on Bus; false when it could not be sent. A
// notice with a folder offers "Open Folder", and the service's
// ActionInvoked signal for it on Bus opens that folder.
bool send(const QDBusConnection& bus, const Notice& notice);

// Sends Notice on the session bus, or to the handler a test set.
void show(const Notice& notice);

using Handler = std::function<void(const Notice&)>;
// Replaces where show() sends notices (empty: the session bus); returns the
// previous handler.
Handler setHandler(Handler handler);

} // namespace DesktopNotice
