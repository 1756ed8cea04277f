#pragma once

// The log viewer's three operations: it lists and reads the log files of the
// documents folder itself, and asks the worker for the ZIP export of all of
// them. Interface thread only.
//
// A log file is named "<prefix>-<logger>-<yyyy>-<mm>-<dd>.log": the logger
// part is letters and digits only, the date exactly four, two and two ASCII
// digits. Only files whose whole name matches are listed; nothing else of
// the folder is ever read.

#include "application/workers/dto/backend_dto.h"
#include "ui/settings/log_file_entry.h"
#include "ui/settings/log_files.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class BackendClientBase;

// How long the export may take before the client gives up.
inline constexpr std::chrono::milliseconds kLogsExportLimit{120000};

// The pattern of the log file names of `appPrefix` (its special characters
// taken literally), anchored at both ends of the name.
QRegularExpression logFileNamePattern(const std::string& appPrefix);

// The entry a file name stands for, or absent when the name does not match.
std::optional<LogFileEntry> parseLogFileName(const QRegularExpression& pattern, const std::string& fileName,
                                             std::string filePath);

// Newest day first; within a day "main", then "backend", then the other
// loggers by name.
void sortLogFiles(std::vector<LogFileEntry>& entries);

class LogViewerController {
public:
    // `logsDir` is the documents folder ("" when there is none); `client`
    // must outlive the controller; `files` null: the desktop's files.
    LogViewerController(std::string logsDir, std::string appPrefix, BackendClientBase& client,
                        std::shared_ptr<LogFiles> files = nullptr);

    const std::string& logsDir() const noexcept { return m_logsDir; }
    const std::string& appPrefix() const noexcept { return m_appPrefix; }

    // The log files of the folder, sorted; empty when the folder does not
    // exist. Throws what the listing throws.
    QCoro::Task<std::vector<LogFileEntry>> listLogFiles();

    // The entry's whole file as text. Throws when it is gone, unreadable or
    // not valid UTF-8.
    QCoro::Task<QString> readLogFile(LogFileEntry entry);

    // Sends LogsExportRequest within 120 s and returns its response, failed
    // or not. Throws the client's own failures (its time-out included).
    QCoro::Task<app::LogsExportResponse> exportLogs();

private:
    std::string m_logsDir;
    std::string m_appPrefix;
    BackendClientBase* m_client;
    std::shared_ptr<LogFiles> m_files;
};

}  // namespace mivor::ui
