#pragma once
// Every request to show a folder, a file in its folder or a web page goes
// through one replaceable function, so tests record the request instead of
// starting a file manager or a browser.

#include <QString>

#include <functional>

namespace ShellOpen {

enum class ShellRequest {
    OpenFolder,  // the file manager opens the folder
    ShowFile,    // the file manager opens the file's folder with the file selected
    OpenWebPage, // the default browser opens the address
};

using ShellHandler = std::function<void(ShellRequest request, const QString& target)>;

// Installs Handler (none restores the desktop's own) and returns the old one.
ShellHandler setShellHandler(ShellHandler handler);

void openFolder(const QString& folder);
void showFileInFolder(const QString& fileName);
void openWebPage(const QString& url);

} // namespace ShellOpen
