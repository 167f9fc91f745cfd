#pragma once
// Every request to show a folder, a file in its folder, a file in the
// program for its type or a web page goes through one replaceable function,
// so tests record the request instead of starting a file manager, an
// archiver or a browser.

#include <QString>

#include <functional>

namespace ShellOpen {

enum class ShellRequest {
    OpenFolder,  // the file manager opens the folder
    ShowFile,    // the file manager opens the file's folder with the file selected
    OpenWebPage, // the default browser opens the address
    OpenFile,    // the program the desktop chose for the file's type opens it
};

using ShellHandler = std::function<void(ShellRequest request, const QString& target)>;

// Installs Handler (none restores the desktop's own) and returns the old one.
ShellHandler setShellHandler(ShellHandler handler);

void openFolder(const QString& folder);
void showFileInFolder(const QString& fileName);
void openWebPage(const QString& url);
void openFile(const QString& fileName);

} // namespace ShellOpen
