#pragma once

// What the toolkit itself reports (qWarning, qCritical, qFatal from Qt and
// from our own code) goes to the interface thread's log file, so that a user
// who exports the logs exports these too. Warnings are written at warning
// level, critical and fatal messages at severe level; debug and information
// messages are dropped, as the logger drops records below information.

namespace mivor::core {
class AppLogger;
}

namespace mivor::ui {

// Installs the handler; `logger` ("main") must outlive it. Messages raised on
// another thread go to that thread's logger of the same name. The toolkit's
// previous handler still runs after ours, so the console keeps its output.
// Call on the interface thread, once the logger exists.
void installQtMessageLog(core::AppLogger& logger);

// Puts the previous handler back (tests; the program keeps it to the end).
void uninstallQtMessageLog();

}  // namespace mivor::ui
