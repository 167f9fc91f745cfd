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
bool askFileManager(const char* method, const QString& path)
{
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

void desktopHandler(TShellRequest request, const QString& target)
{
    switch (request) {
    case TShellRequest::srOpenFolder:
        if (!askFileManager("ShowFolders", target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        break;
    case TShellRequest::srShowFile:
        if (!askFileManager("ShowItems", target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
        break;
    case TShellRequest::srOpenWebPage:
        QDesktopServices::openUrl(QUrl(target));
        break;
    }
}

TShellHandler& current()
{
    static TShellHandler handler = desktopHandler;
    return handler;
}

} // namespace

TShellHandler setShellHandler(TShellHandler handler)
{
    TShellHandler old = current();
    current() = handler ? std::move(handler) : TShellHandler(desktopHandler);
    return old;
}

void openFolder(const QString& folder) { current()(TShellRequest::srOpenFolder, folder); }
void showFileInFolder(const QString& fileName) { current()(TShellRequest::srShowFile, fileName); }
void openWebPage(const QString& url) { current()(TShellRequest::srOpenWebPage, url); }

} // namespace ShellOpen
