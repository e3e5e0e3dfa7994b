#pragma once
// What the desktop program does around its main window: the command-line
// options it answers without opening a window, and closing the windows when
// the session ends.

#include <QApplication>
#include <optional>

namespace tallymere {

// Answers --help and --version (printed on standard output) and refuses an
// unknown option; returns the exit status then, or nothing when the program
// should start. The help says which settings file an installed copy uses.
std::optional<int> answerCommandLine(const QApplication& app);
// Answers --help and --version from the raw arguments, before the
// application object exists: they need no display. Refuses an unknown option
// there too (QApplication's own options aside), on standard error with the
// usage line, status 2. Nothing when the program should start.
std::optional<int> answerHelpOrVersion(int argc, char** argv);

// Makes SIGTERM, SIGHUP and SIGINT close the program's windows as the user
// would, so that the main window's exit write still happens when the session
// ends or the program is stopped from a terminal. Called before anything can
// take long, so that a signal during start-up is kept until the event loop
// runs.
void closeWindowsOnTerminate();

}  // namespace tallymere
