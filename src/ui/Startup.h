#pragma once
// Start-up of the desktop program: where the default files come from, and
// the order in which the application and its windows are made.

#include <QString>

// The default files (qx.ini, ziplist.txt) that a first run copies into a new
// user folder: beside the program in a build tree, in ../share/quarvex once
// installed. ExeFolder is the program's folder.
void chooseDefaultFilesFolder(const QString& exeFolder);

// The whole desktop program: the application titled "Quarvex", the main
// window, the file-pattern dialog and the project editor, then the event
// loop. Returns the loop's exit code.
int runQuarvex(int& argc, char** argv);
