#pragma once
// Start-up of the desktop program: the order in which the application and
// its windows are made.

// The whole desktop program: the application titled "Quarvex", the main
// window, the file-pattern dialog and the project editor, then the event
// loop. Returns the loop's exit code.
int runQuarvex(int& argc, char** argv);
