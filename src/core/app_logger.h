#pragma once

// The per-thread logger. Each thread asks for its loggers by name; a logger
// drops records below the information level and, when it was given a
// documents directory, appends every other record as one JSON line to
// "<prefix>-<name>-<YYYY-MM-DD>.log" (local date) in that directory. Logging
// never fails the caller: every file-system failure loses the record
// concerned and nothing else. Bytes that are not UTF-8, in any field, are
// written as U+FFFD, so such a record is kept.
//
// Threads share no loggers: the registry is thread_local, and a logger must be
// used only on the thread that created it. Only the record hook is
// process-wide (tests read the records of worker threads through it).
//
// A thread may name one of its loggers the host of its file: the records of
// the thread's loggers made without a documents directory then go into that
// logger's file too, each line naming its own logger as "isolate". The
// interface thread does so with "main", so the warnings its screens log
// under their own names reach the file the log viewer reads; the worker's
// component loggers keep writing nothing.

#include "core/clock.h"
#include "core/errors.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mivor::core {

// The levels that reach a logger, by their numbers. Records below `info` are
// never written.
enum class LogLevel : int {
    debug = 500,
    info = 800,
    warning = 900,
    severe = 1000,
};

// The level's name in log lines: "FINE", "INFO", "WARNING" or "SEVERE".
std::string_view logLevelName(LogLevel level) noexcept;

// One kept record as the record hook sees it.
struct LogRecord {
    std::string loggerName;
    LogLevel level = LogLevel::info;
    std::string message;
};

// Receives every record at the information level or above of every logger on
// every thread, before the logger looks at its documents directory. Called on
// the logging thread, so it must be thread-safe; what it throws is dropped.
using LogRecordHook = std::function<void(const LogRecord&)>;

// Asking for an existing logger name with other parameters. what() is the
// whole text, without a kind prefix.
class LoggerParametersException : public Error {
public:
    explicit LoggerParametersException(std::string text);
};

class AppLogger {
public:
    // This thread's logger of that name, created on first use. When it is
    // created with a documents directory, the logger's own files older than
    // seven days are deleted at once. A later request with the same directory
    // and prefix returns the same logger; other values throw
    // LoggerParametersException. The logger lives until the thread ends.
    static AppLogger& instance(const std::string& name,
                               std::optional<std::filesystem::path> documentsPath = std::nullopt,
                               const std::string& appPrefix = "mivor");

    // Delivers a record to this thread's logger of that name, stamped with the
    // current time; does nothing when this thread has no such logger. Lets
    // other code of the thread (e.g. a toolkit's message handler) log under a
    // logger's name without holding it.
    static void logNamed(std::string_view name, LogLevel level, std::string_view message) noexcept;

    // Installs the process-wide record hook, or removes it with an empty
    // function. Test support: production never sets it. Prefer
    // ScopedLogRecordHook.
    static void setRecordHook(LogRecordHook hook);

    // Makes the loggers of the calling thread read the time from `clock`
    // (nullptr: the system clock). The clock must outlive its use. Prefer
    // ScopedLoggerClock.
    static void setThreadClock(const Clock* clock) noexcept;

    // Makes `host`, a logger of the calling thread, write the kept records
    // of the thread's loggers that have no documents directory into its
    // file as well (nothing while it has none itself); nullptr: such
    // loggers write nothing again. Returns the host it replaces. Prefer
    // ScopedThreadLogFileHost.
    static AppLogger* setThreadFileHost(AppLogger* host) noexcept;

    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;
    ~AppLogger();

    // Log one text at the level. Never throw.
    void debug(std::string_view message) noexcept;
    void info(std::string_view message) noexcept;
    void warning(std::string_view message) noexcept;
    void severe(std::string_view message) noexcept;

    const std::string& name() const noexcept { return m_name; }

private:
    struct Date {
        std::int64_t year = 0;
        int month = 0;
        int day = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };

    AppLogger(std::string name, std::optional<std::filesystem::path> documentsPath,
              std::string appPrefix);

    void log(LogLevel level, std::string_view message) noexcept;
    void handle(LogLevel level, std::string_view message, UtcMicros time) noexcept;
    // Writes one record of the logger `isolate` (this one's or a guest's)
    // to this logger's file; nothing without a documents directory.
    void write(std::string_view isolate, LogLevel level, std::string_view message, UtcMicros time) noexcept;

    // Defined with the file-system code.
    void writeToFile(std::string_view isolate, LogLevel level, std::string_view message, UtcMicros time);
    void switchToDate(const Date& date);
    void performCleanup(UtcMicros time) noexcept;
    void closeFile() noexcept;

    std::string m_name;
    std::optional<std::filesystem::path> m_documentsPath;
    std::string m_appPrefix;
    int m_fd = -1;  // the open append-mode file of m_fileDate, or -1
    std::optional<Date> m_fileDate;
    std::optional<UtcMicros> m_lastCleanup;
};

// Installs a record hook for its lifetime and removes it afterwards.
class ScopedLogRecordHook {
public:
    explicit ScopedLogRecordHook(LogRecordHook hook) { AppLogger::setRecordHook(std::move(hook)); }
    ~ScopedLogRecordHook() { AppLogger::setRecordHook({}); }
    ScopedLogRecordHook(const ScopedLogRecordHook&) = delete;
    ScopedLogRecordHook& operator=(const ScopedLogRecordHook&) = delete;
};

// Makes a logger the host of its thread's file for its lifetime
// (AppLogger::setThreadFileHost) and puts the earlier host back afterwards;
// must be destroyed on the same thread.
class ScopedThreadLogFileHost {
public:
    explicit ScopedThreadLogFileHost(AppLogger& host) : m_previous(AppLogger::setThreadFileHost(&host)) {}
    ~ScopedThreadLogFileHost() { AppLogger::setThreadFileHost(m_previous); }
    ScopedThreadLogFileHost(const ScopedThreadLogFileHost&) = delete;
    ScopedThreadLogFileHost& operator=(const ScopedThreadLogFileHost&) = delete;

private:
    AppLogger* m_previous;
};

// Points the calling thread's loggers at a clock for its lifetime; must be
// destroyed on the same thread.
class ScopedLoggerClock {
public:
    explicit ScopedLoggerClock(const Clock& clock) { AppLogger::setThreadClock(&clock); }
    ~ScopedLoggerClock() { AppLogger::setThreadClock(nullptr); }
    ScopedLoggerClock(const ScopedLoggerClock&) = delete;
    ScopedLoggerClock& operator=(const ScopedLoggerClock&) = delete;
};

}  // namespace mivor::core
