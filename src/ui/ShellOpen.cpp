/*
 * Passes each request to open something to the one handler held by current(), which starts out as
 * desktopHandler. That handler tries the file manager over D-Bus for folders and for files to be
 * shown, and falls back on QDesktopServices. The small open functions only forward and return the
 * handler's answer, while openOrTell also checks the path and reports a failure to the user.
 */
#include "ui/ShellOpen.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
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
    // Blocks until the answer or a timeout. The interface takes a list of URIs and a startup id.
    QDBusMessage answer = fileManager.call(QString::fromLatin1(method), uris, QString());
    // An error or a timeout arrives as another message type and counts as a refusal, so the caller
    // goes on to its fallback.
    return answer.type() == QDBusMessage::ReplyMessage;
}

// QDesktopServices::openUrl is false when no launcher (xdg-open) could be
// started; true only means one was.
bool desktopHandler(ShellRequest request, const QString& target) {
    switch (request) {
    case ShellRequest::OpenFolder:
        return askFileManager("ShowFolders", target) ||
               QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    // The fallback cannot select the file, so it opens the folder around it: /home/u/out.zip leads
    // to /home/u.
    case ShellRequest::ShowFile:
        return askFileManager("ShowItems", target) ||
               QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
    case ShellRequest::OpenWebPage:
        return QDesktopServices::openUrl(QUrl(target));
    case ShellRequest::OpenFile:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    }
    return false;
}

ShellHandler& current() {
    // Built on first use, so it does not depend on the initialization order of other statics.
    static ShellHandler handler = desktopHandler;
    return handler;
}

} // namespace

ShellHandler setShellHandler(ShellHandler handler) {
    ShellHandler old = current();
    // Calling an empty std::function throws, so an empty handler is replaced by the desktop's and
    // current() stays callable.
    current() = handler ? std::move(handler) : ShellHandler(desktopHandler);
    return old;
}

bool openFolder(const QString& folder) {
    return current()(ShellRequest::OpenFolder, folder);
}
bool showFileInFolder(const QString& fileName) {
    return current()(ShellRequest::ShowFile, fileName);
}
bool openWebPage(const QString& url) {
    return current()(ShellRequest::OpenWebPage, url);
}
bool openFile(const QString& fileName) {
    return current()(ShellRequest::OpenFile, fileName);
}

bool openOrTell(QWidget* parent, ShellRequest request, const QString& target) {
    QString problem;
    // A web address is no local path and skips the existence test. For the others a missing path
    // is caught first, so the handler is not called and the message names the true cause.
    if (request != ShellRequest::OpenWebPage && !QFileInfo::exists(target))
        problem = QStringLiteral("\"%1\" does not exist.").arg(QDir::toNativeSeparators(target));
    else if (!current()(request, target))
        problem = QStringLiteral("Cannot open \"%1\": this desktop has no program to open it "
                                 "(a file manager, or xdg-open from xdg-utils).")
                      .arg(request == ShellRequest::OpenWebPage ? target
                                                                : QDir::toNativeSeparators(target));
    // The empty text doubles as the sign of success.
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), problem,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("OpenFailedBox"));
    box.exec();
    return false;
}

} // namespace ShellOpen
