#pragma once
// Every request to show a folder, a file in its folder or a web page goes
// through one replaceable function, so tests record the request instead of
// starting a file manager or a browser.

#include <QString>

#include <functional>

namespace ShellOpen {

enum class TShellRequest {
    srOpenFolder,   // the file manager opens the folder
    srShowFile,     // the file manager opens the file's folder with the file selected
    srOpenWebPage,  // the default browser opens the address
};

using TShellHandler = std::function<void(TShellRequest Request, const QString& Target)>;

// Installs Handler (none restores the desktop's own) and returns the old one.
TShellHandler SetShellHandler(TShellHandler Handler);

void OpenFolder(const QString& Folder);
void ShowFileInFolder(const QString& FileName);
void OpenWebPage(const QString& Url);

} // namespace ShellOpen
