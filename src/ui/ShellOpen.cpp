#include "ui/ShellOpen.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace ShellOpen {
namespace {

// freedesktop.org has a file-manager interface (org.freedesktop.FileManager1)
// that can select a file; without a session bus here, the desktop's URL
// handler on the folder is the portable fallback.
bool askFileManager(const char* method, const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface fileManager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!fileManager.isValid())
        return false;
    const QStringList uris{QUrl::fromLocalFile(path).toString()};
    QDBusMessage answer = fileManager.call(QString::fromLatin1(method), uris, QString());
    return answer.type() == QDBusMessage::ReplyMessage;
}

void desktopHandler(ShellRequest request, const QString& target) {
    switch (request) {
    case ShellRequest::OpenFolder:
        if (!askFileManager("ShowFolders", target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        break;
    case ShellRequest::ShowFile:
        if (!askFileManager("ShowItems", target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
        break;
    case ShellRequest::OpenWebPage:
        QDesktopServices::openUrl(QUrl(target));
        break;
    case ShellRequest::OpenFile:
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        break;
    }
}

ShellHandler& current() {
    static ShellHandler handler = desktopHandler;
    return handler;
}

} // namespace

ShellHandler setShellHandler(ShellHandler handler) {
    ShellHandler old = current();
    current() = handler ? std::move(handler) : ShellHandler(desktopHandler);
    return old;
}

void openFolder(const QString& folder) {
    current()(ShellRequest::OpenFolder, folder);
}
void showFileInFolder(const QString& fileName) {
    current()(ShellRequest::ShowFile, fileName);
}
void openWebPage(const QString& url) {
    current()(ShellRequest::OpenWebPage, url);
}
void openFile(const QString& fileName) {
    current()(ShellRequest::OpenFile, fileName);
}

} // namespace ShellOpen
