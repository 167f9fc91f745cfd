#pragma once
// Every request to show a folder, a file in its folder, a file in the
// program for its type or a web page goes through one replaceable function,
// so tests record the request instead of starting a file manager, an
// archiver or a browser.

#include <QString>

#include <functional>

class QWidget;

namespace ShellOpen {

enum class ShellRequest {
    OpenFolder,  // the file manager opens the folder
    ShowFile,    // the file manager opens the file's folder with the file selected
    OpenWebPage, // the default browser opens the address
    OpenFile,    // the program the desktop chose for the file's type opens it
};

// True when something took the request: a file manager answered, or a
// launcher was started.
using ShellHandler = std::function<bool(ShellRequest request, const QString& target)>;

// Installs Handler (none restores the desktop's own) and returns the old one.
ShellHandler setShellHandler(ShellHandler handler);

bool openFolder(const QString& folder);
bool showFileInFolder(const QString& fileName);
bool openWebPage(const QString& url);
bool openFile(const QString& fileName);

// Runs Request on Target (a folder or file; a web page is passed on as it
// is) and, when the path is not there or nothing on this desktop could open
// it, says so in a message box over Parent that names the path. A user who
// clicked must never be left wondering whether anything happened.
bool openOrTell(QWidget* parent, ShellRequest request, const QString& target);

} // namespace ShellOpen
