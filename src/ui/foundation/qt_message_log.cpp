/*
 * Routes Qt's messages into the application log by installing handleMessage as the process-wide
 * handler. Installing records the logger and the thread it was installed on. The handler writes to
 * that logger only on that thread, and elsewhere through logNamed under "main". Debug and info
 * messages are not logged. The handler found at install runs after each message, and uninstalling
 * puts it back.
 */
#include "ui/foundation/qt_message_log.h"

#include "core/app_logger.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>
#include <thread>

namespace mivor::ui {
namespace {

// Atomic because the handler can run on any thread while install or uninstall stores it. The
// thread id is set only by install, and the previous handler only by install and uninstall.
std::atomic<core::AppLogger*> g_logger{nullptr};
std::thread::id g_loggerThread;
QtMessageHandler g_previous = nullptr;
// A message raised while one is being written (the logger never calls Qt,
// but a failing console might) is passed on without logging it again.
thread_local bool t_inHandler = false;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!t_inHandler) {
        t_inHandler = true;
        try {
            core::LogLevel level = core::LogLevel::warning;
            bool keep = true;
            switch (type) {
                case QtWarningMsg:
                    break;
                case QtCriticalMsg:
                case QtFatalMsg:
                    level = core::LogLevel::severe;
                    break;
                case QtDebugMsg:
                case QtInfoMsg:
                    keep = false;
                    break;
            }
            if (keep) {
                const std::string message = "Qt: " + text.toStdString();
                core::AppLogger* logger = g_logger.load();
                // The AppLogger instance is used only on the thread that installed it. Other
                // threads go through logNamed with the same name.
                if (logger != nullptr && std::this_thread::get_id() == g_loggerThread) {
                    if (level == core::LogLevel::severe) {
                        logger->severe(message);
                    } else {
                        logger->warning(message);
                    }
                } else {
                    core::AppLogger::logNamed("main", level, message);
                }
            }
        } catch (...) {
            // Logging never fails the caller, least of all Qt.
        }
        t_inHandler = false;
    }
    // The previous handler runs even for a nested message or one dropped by level, so its own
    // output is unchanged.
    if (g_previous != nullptr) {
        g_previous(type, context, text);
    }
}

}  // namespace

void installQtMessageLog(core::AppLogger& logger) {
    g_loggerThread = std::this_thread::get_id();
    g_logger.store(&logger);
    QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    // A second install would otherwise record handleMessage as its own predecessor, and the
    // handler would call itself without end.
    if (previous != handleMessage) {
        g_previous = previous;
    }
}

void uninstallQtMessageLog() {
    // The predecessor may be null, which brings back Qt's default handler.
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_logger.store(nullptr);
}

}  // namespace mivor::ui
