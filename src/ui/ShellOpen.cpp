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
bool AskFileManager(const char* Method, const QString& Path)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    QDBusInterface FileManager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), Bus);
    if (!FileManager.isValid())
        return false;
    const QStringList Uris{QUrl::fromLocalFile(Path).toString()};
    QDBusMessage Answer = FileManager.call(QString::fromLatin1(Method), Uris, QString());
    return Answer.type() == QDBusMessage::ReplyMessage;
}

void DesktopHandler(TShellRequest Request, const QString& Target)
{
    switch (Request) {
    case TShellRequest::srOpenFolder:
        if (!AskFileManager("ShowFolders", Target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(Target));
        break;
    case TShellRequest::srShowFile:
        if (!AskFileManager("ShowItems", Target))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Target).absolutePath()));
        break;
    case TShellRequest::srOpenWebPage:
        QDesktopServices::openUrl(QUrl(Target));
        break;
    }
}

TShellHandler& Current()
{
    static TShellHandler Handler = DesktopHandler;
    return Handler;
}

} // namespace

TShellHandler SetShellHandler(TShellHandler Handler)
{
    TShellHandler Old = Current();
    Current() = Handler ? std::move(Handler) : TShellHandler(DesktopHandler);
    return Old;
}

void OpenFolder(const QString& Folder) { Current()(TShellRequest::srOpenFolder, Folder); }
void ShowFileInFolder(const QString& FileName) { Current()(TShellRequest::srShowFile, FileName); }
void OpenWebPage(const QString& Url) { Current()(TShellRequest::srOpenWebPage, Url); }

} // namespace ShellOpen
